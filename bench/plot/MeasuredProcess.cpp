/*
 * Runs one measurement in a child process and pulls its figures out of standard output, and
 * reduces the figures of several runs to a median per key. run waits with no time limit and treats
 * a crash or a nonzero exit as failure. Otherwise it returns the first line starting with
 * RESULT_PREFIX, parsed as a JSON object.
 */
#include "MeasuredProcess.h"

#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <limits>

std::optional<QJsonObject> MeasuredProcess::run(
    const QString &program, const QStringList &arguments)
{
    QProcess child;
    // The child's standard error goes straight to this process's, so only standard output has to
    // be searched for the result.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        std::fprintf(stderr, "measurement failed: %s %s\n", qPrintable(program),
            qPrintable(arguments.join(QLatin1Char(' '))));
        return std::nullopt;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith(RESULT_PREFIX.toLatin1()))
            return QJsonDocument::fromJson(line.mid(RESULT_PREFIX.size())).object();
    }
    std::fprintf(stderr, "measurement gave no result: %s\n", qPrintable(program));
    return std::nullopt;
}

double MeasuredProcess::median(const QList<QJsonObject> &results, const QString &key)
{
    QList<double> values;
    for (const QJsonObject &result : results) {
        if (result.contains(key))
            values.append(result.value(key).toDouble());
    }
    if (values.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // An odd count takes the middle value and an even count averages the two middle ones: 4, 1, 3,
    // 2 sorts to 1, 2, 3, 4 and gives 2.5.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
