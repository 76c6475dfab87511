#pragma once

#include "ReducedCurve.h"
#include "SampleAxis.h"

#include <QList>
#include <QPointF>

class SignalBuffer;

// The running mean of a SignalBuffer's counts: at each reading, the mean of the
// `window` readings that end with it, from their exact integer sum. Readings with fewer
// than `window` readings up to them in the buffer have none.
//
// For a plot's view the curve holds the mean at every reading in view (and one beyond
// either end) while there are few enough of them per pixel column; beyond that, at the
// last reading of each column, so that a frame costs about the same however many
// readings the view holds.
class RunningMean
{
public:
    static constexpr qsizetype SHORTEST_WINDOW = 1;
    static constexpr qsizetype LONGEST_WINDOW = 100000;
    // Up to this many readings per pixel column, every reading's mean is drawn.
    static constexpr qsizetype EVERY_READING_PER_COLUMN = 8;

    struct Curve
    {
        QList<QPointF> points;
        // How many readings in view there are per point drawn, rounded up: 1 when
        // every reading in view has its point.
        qsizetype readings_per_point = 1;
    };

    RunningMean() = delete;

    // The mean of the window ending at position; needs window - 1 <= position < size.
    static double at(const SignalBuffer &data, qsizetype position, qsizetype window);
    static Curve curve(const SignalBuffer &data, const ReducedCurve::Scale &scale,
        SampleAxis::Mode mode, qsizetype window);

private:
    static qint64 windowSum(const SignalBuffer &data, qsizetype position, qsizetype window);
};
