#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class SignalBuffer;

// Where the plot puts each reading of a SignalBuffer along its x axis: at its number,
// 1 for the oldest to n for the newest, or at its arrival time in seconds on the
// buffer's clock. Either way x never decreases with the position, which the searches
// rely on.
class SampleAxis
{
public:
    enum class Mode { Reading, Time };

    // The first and last position of a stretch, both included.
    struct Stretch
    {
        qsizetype first = 0;
        qsizetype last = 0;

        bool operator==(const Stretch &) const = default;
    };

    SampleAxis(const SignalBuffer &data, Mode mode)
        : m_data(data)
        , m_mode(mode)
    { }

    Mode mode() const { return m_mode; }

    // position must lie below the buffer's size.
    double x(qsizetype position) const;
    // The first position at or after `from` whose x is at least `x`; the buffer's size
    // when there is none.
    qsizetype firstAtOrAfter(double x, qsizetype from = 0) const;
    // The first position whose x exceeds `x`; the buffer's size when there is none.
    qsizetype firstAfter(double x) const;
    // The positions whose x lies from `from` to `to`, both included; none when no
    // reading lies there.
    std::optional<Stretch> within(double from, double to) const;
    // The reading nearest to x, or none when x lies before the first reading's x or
    // after the last one's (by more than half a reading in Reading mode). A tie goes
    // to the later reading in Reading mode and to the earlier one in Time mode.
    std::optional<qsizetype> nearest(double x) const;

    // How the mode is stored: "reading" or "time"; anything else reads as Reading.
    static QString modeName(Mode mode);
    static Mode modeNamed(const QString &name);

private:
    // The first position at or after `from` whose x is no longer `before`, or the
    // buffer's size: a binary search, as x never decreases.
    template <typename Before> qsizetype firstBeyond(qsizetype from, Before before) const;

    const SignalBuffer &m_data;
    const Mode m_mode;
};
