#pragma once

#include <QProcess>
#include <QStringList>

#include <chrono>

// The command-line tool run as a user runs it: the program the build made, with a
// temporary folder of the test's own and only the stand-in detectors the test lists.
class CliProcess
{
public:
    struct Finished
    {
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        QByteArray out;
        QByteArray err;
    };

    CliProcess() = delete;

    static void start(QProcess &process, const QStringList &arguments, const QString &tmp,
        const QStringList &extraPorts);
    // Waits for the tool to end, killing it after `timeout`.
    static Finished finish(QProcess &process, std::chrono::milliseconds timeout);
};
