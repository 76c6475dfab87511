#pragma once

#include "SampleAxis.h"

#include <QList>
#include <QPointF>

class SignalBuffer;

// The few samples of a SignalBuffer, at their x on a SampleAxis (1 to n, or their
// times), that draw the same line as all n of them when the line's points are
// rounded to whole pixels, as a plot does without antialiasing. A line through samples that round to one pixel column is
// a vertical stroke from their lowest to their highest value, joined to the next
// column from the column's last sample; so each column needs only its first, last,
// lowest and highest sample, in their order. Only the samples that a plot draws for
// its view count (those inside it and the one just outside at either end); the
// buffer's first, last, lowest and highest samples are added so that auto-ranging
// sees what it would see with all of them.
class ReducedCurve
{
public:
    // How the plot maps x to a horizontal pixel position: linearly, from lower at
    // the view's left edge to upper at its right edge, `width` pixels further.
    struct Scale
    {
        double lower = 0;
        double upper = 0;
        int left = 0;
        int width = 0;

        // In the plot axis' own order of operations, so that both round alike.
        double pixel(double x) const { return (x - lower) / (upper - lower) * width + left; }
        int column(double x) const;

        bool operator==(const Scale &other) const = default;
    };

    ReducedCurve() = delete;

    static QList<QPointF> points(const SignalBuffer &data, const Scale &scale,
        SampleAxis::Mode mode = SampleAxis::Mode::Reading);
};
