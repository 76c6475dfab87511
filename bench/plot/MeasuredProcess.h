#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

// One measurement run in a fresh process, which prints its figures as a line
// "RESULT {json}"; and the medians of several such runs.
class MeasuredProcess
{
public:
    MeasuredProcess() = delete;

    static inline const QString RESULT_PREFIX = QStringLiteral("RESULT ");

    // The figures, or nothing (with a line on standard error) when the process
    // failed or printed none.
    static std::optional<QJsonObject> run(const QString &program, const QStringList &arguments);
    // The median of key over the results that have it; NaN when none has.
    static double median(const QList<QJsonObject> &results, const QString &key);
};
