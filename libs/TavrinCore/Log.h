#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The one log file. Every thread logs through Qt logging categories named after
// the logger ("src.MainWindow", "root", ...); one message handler turns each call
// into a whole record and appends it under one lock.
class Log
{
public:
    Log() = delete;

    // Replaces the file at path and routes every Qt log call into it; Qt's own
    // warnings and fatal messages also go on to the handler that was in place.
    // Returns false (and leaves the output as it was) when the file cannot be
    // created, or when the name is taken by anything but our own regular file.
    static bool open(const QString &path, bool debug);
    // Stops writing to the file and restores the handler that was in place.
    static void close();
    // The file being written to; empty while none is open.
    static QString path();

    // Threshold for every logger at once: DEBUG when on, INFO when off.
    static void setDebug(bool debug);
    static bool isDebug();

    static QString formatRecord(
        const QDateTime &time, const QString &logger, QtMsgType type, const QString &message);
    static QString levelName(QtMsgType type);
};
