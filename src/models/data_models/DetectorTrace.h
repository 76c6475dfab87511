#pragma once

#include "ReducedCurve.h"
#include "SignalBuffer.h"

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <deque>
#include <utility>
#include <vector>

// One detector's readings on a plot of several detectors: the most recent
// capacity() counts in a SignalBuffer, at times in whole milliseconds on a clock
// that all detectors share, x being that time in seconds. Beside the buffer the time
// of every MARK-th reading is kept, so that finding a time takes a search over those
// and a walk over at most MARK readings, not a walk per step of a binary search.
class DetectorTrace
{
public:
    static constexpr qsizetype MARK = 64;
    static constexpr double MILLISECONDS_PER_SECOND = 1000.0;

    // A position, the time of the reading there and of the one before it (0 where
    // there is none).
    struct Found
    {
        qsizetype position = 0;
        qint64 time = 0;
        qint64 before = 0;
    };

    explicit DetectorTrace(qsizetype capacity);

    qsizetype size() const { return m_readings.size(); }
    bool isEmpty() const { return m_readings.isEmpty(); }
    const SignalBuffer &readings() const { return m_readings; }
    static double seconds(qint64 time) { return double(time) / MILLISECONDS_PER_SECOND; }

    // Times must not decrease; a refused reading changes nothing.
    [[nodiscard]] SignalBuffer::Append append(qint64 count, qint64 time);
    // Keeps the newest min(size(), capacity) readings.
    void setCapacity(qsizetype capacity);

    // position must lie below size().
    qint64 timeAt(qsizetype position) const { return m_epoch + m_readings.timeAt(position); }
    // The first reading whose time is at least `time`; size() (and time 0) when none is.
    // A hint, a position at or before the reading sought, spares memory reads.
    Found firstAtOrAfter(qint64 time, qsizetype hint = 0) const;
    // Every count and time held, oldest first.
    void copy(std::vector<qint32> &counts, std::vector<qint64> &times) const;

    // The few readings that draw the same line as all of them at the scale's pixel
    // columns, x in seconds: per column its first, lowest, highest and last reading,
    // one more at either end of the view, and the buffer's first, last, lowest and
    // highest reading, so that auto-ranging sees what it would see with all of them.
    QList<QPointF> points(const ReducedCurve::Scale &scale) const;

private:
    // Views with fewer readings than this per pixel column are reduced in one pass
    // over their readings; others by searching for each column's first reading.
    static constexpr qsizetype LINEAR_PER_COLUMN = 8;

    // A reading and its place in the buffer, ordered by place.
    struct Sample
    {
        qsizetype position = 0;
        qint64 value = 0;

        auto operator<=>(const Sample &other) const = default;
    };
    // Times of readings, by position in ascending order.
    using Times = std::vector<std::pair<qsizetype, qint64>>;

    // The readings of positions first to last that draw them all, in order.
    void reduceInOnePass(const ReducedCurve::Scale &scale, qsizetype first, qsizetype last,
        std::vector<Sample> &drawn, Times &times) const;
    void reduceBySearch(const ReducedCurve::Scale &scale, qsizetype first, qsizetype last,
        std::vector<Sample> &drawn, Times &times) const;
    qsizetype markPosition(qsizetype mark) const
    {
        return qsizetype(m_first_mark + qint64(mark) * MARK - m_readings.firstSequence());
    }
    void dropLeftMarks();
    // The smallest time whose x, in seconds, is at least x (or exceeds it).
    static qint64 timeAtOrAfter(double x);
    static qint64 timeAfter(double x);

    SignalBuffer m_readings;
    // The clock's time of the buffer's time 0.
    qint64 m_epoch = 0;
    // Times of the readings whose sequence numbers are m_first_mark, m_first_mark + MARK, …
    std::deque<qint64> m_marks;
    qint64 m_first_mark = 0;
};
