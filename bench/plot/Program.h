#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// One program of the comparison: how to run one measurement of it at a plot length.
struct Program
{
    // As the tables name it.
    QString name;
    // As the JSON output names it.
    QString key;
    QString executable;
    QStringList leadingArguments;
    // Longer plots are not measured: a single redraw would outlast the run.
    int longestLength = 9999999;

    bool isAvailable() const;
    QStringList arguments(int length, const QSize &plotSize, double rate, double seconds) const;
};
