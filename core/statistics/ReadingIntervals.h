#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

// The spacing of a series of readings by their times: the basic interval τ₀, how many
// intervals stray from it, and where gaps split the series into stretches of evenly
// spaced readings. A gap is never bridged: what is computed over averaging times runs
// within each stretch and combines the stretches afterwards.
class ReadingIntervals
{
public:
    // An interval longer than this many τ₀ (and than τ₀ plus the times' resolution) is a
    // gap, as is one where the time steps back, or stands still while readings are
    // clearly further apart than the resolution.
    static constexpr double GAP_FACTOR = 3.0;
    // An interval further than this share of τ₀ from it (beyond the resolution) is irregular.
    static constexpr double IRREGULAR_TOLERANCE = 0.25;
    // Above this share of irregular intervals the spacing is called uneven.
    static constexpr double UNEVEN_SHARE = 0.05;
    // Times are whole milliseconds.
    static constexpr double RESOLUTION_MS = 1.0;

    // From the times in milliseconds of `count` readings, in the order they came.
    static ReadingIntervals of(qsizetype count, const std::function<qint64(qsizetype)> &time_ms);
    // `count` readings `tau0_s` apart, without a gap.
    static ReadingIntervals regular(qsizetype count, double tau0_s);

    qsizetype readings() const { return m_readings; }
    // The median interval; refined to the mean of the intervals close to it, which the
    // millisecond times of a fast detector otherwise round by a sizeable share. NaN for
    // fewer than two readings.
    double tau0Seconds() const { return m_tau0_s; }
    double medianSeconds() const { return m_median_s; }
    // Of all intervals, the share that strays from τ₀ (gaps included).
    double irregularShare() const { return m_irregular_share; }
    bool uneven() const { return m_irregular_share > UNEVEN_SHARE; }
    qsizetype gaps() const { return qsizetype(m_starts.size()) - (m_readings > 0 ? 1 : 0); }
    // The first reading of each stretch between gaps; {0} for a series without gaps.
    const std::vector<qsizetype> &stretchStarts() const { return m_starts; }
    qsizetype stretchLength(qsizetype stretch) const;
    // What a reader of the figures should know about the spacing; empty when it is even
    // and without gaps: "12.0 % of the intervals differ from τ₀ = 0.1 s; 3 gaps longer
    // than 3 τ₀ split the readings into 4 stretches, computed apart and combined."
    QString remark() const;

private:
    qsizetype m_readings = 0;
    double m_tau0_s = 0.0;
    double m_median_s = 0.0;
    double m_irregular_share = 0.0;
    std::vector<qsizetype> m_starts;
};
