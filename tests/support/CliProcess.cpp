/*
 * Starts and ends the command-line tool under test. start copies the system environment, points
 * TMPDIR at the test's folder and sets VELMORA_EXTRA_PORTS only when ports are listed, then runs
 * the program named by VELMORA_CLI. finish collects the exit code, exit status and both output
 * streams.
 */
#include "CliProcess.h"

#include <QProcessEnvironment>
#include <QTest>

void CliProcess::start(QProcess &process, const QStringList &arguments, const QString &tmp,
    const QStringList &extraPorts)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    // Removing the variable first keeps an inherited value from reaching the tool when the list is
    // empty.
    environment.remove(QStringLiteral("VELMORA_EXTRA_PORTS"));
    if (!extraPorts.isEmpty())
        environment.insert(
            QStringLiteral("VELMORA_EXTRA_PORTS"), extraPorts.join(QLatin1Char(',')));
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("VELMORA_CLI"), arguments);
    QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
}

CliProcess::Finished CliProcess::finish(QProcess &process, std::chrono::milliseconds timeout)
{
    // After a timeout the process is killed and waited on, so the result reports a crash exit.
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished();
    }
    return { process.exitCode(), process.exitStatus(), process.readAllStandardOutput(),
        process.readAllStandardError() };
}
