#pragma once

#include <QByteArray>
#include <QString>

// The tool's standard output and standard error, written without a buffer of their
// own, so that every row is out the moment it is written.
class StandardOutput
{
public:
    StandardOutput() = delete;

    // Throws FileAccessError when standard output refuses the bytes.
    static void write(const QByteArray &bytes);
    static void printLine(const QString &text);
    // Best effort: there is nowhere left to report a failure.
    static void printError(const QString &text);
};
