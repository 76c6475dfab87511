#pragma once

#include <QList>
#include <QPointF>

class SignalBuffer;

// The few points that draw the samples of a SignalBuffer, at x = 1 to n, as all n
// of them would in a view of x from lower to upper that is `columns` pixels wide.
// Each pixel column gets the minimum and the maximum of its samples, in their
// order; the first and last visible samples and the samples just outside the view
// keep the curve's ends and edges exact; and the buffer's first, last, minimum and
// maximum samples keep auto-ranging exactly as all points would make it.
class ReducedCurve
{
public:
    ReducedCurve() = delete;

    static QList<QPointF> points(const SignalBuffer &data, double lower, double upper, int columns);
    // The pixel column, 0 to columns - 1, in which x lies; x outside the view
    // gives a column outside that span.
    static qsizetype column(double x, double lower, double upper, int columns);
};
