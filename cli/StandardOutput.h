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
    // As write(), but gives up and returns false once `wake` is readable. Bytes that a
    // pipe takes in one piece (at most PIPE_BUF) are then either all out or none.
    static bool writeUnlessWoken(const QByteArray &bytes, int wake);
    static void printLine(const QString &text);
    // "velmora-cli: " and the text as a line on standard error.
    static void printError(const QString &text);
    // Best effort: there is nowhere left to report a failure. Gives up when standard
    // error takes nothing for a second, so that a pipe nobody reads cannot hold the tool.
    static void writeError(const QByteArray &bytes);
    // For a terminal: writes what standard error takes at once, and drops the rest.
    static void showNow(const QByteArray &bytes);
};
