/*
 * Answers questions about a recorded run from per-reading arrays: m_raw holds the counts and
 * m_elapsed the milliseconds since the start. Zero offsets and baselines are lists of changes
 * sorted by the reading index where each takes effect, and changeAt finds the change in force.
 * within() maps a time window to an index stretch. statistics() walks that stretch and applies
 * each offset as it comes into force. absoluteShift() adds baseline and offset only when neither
 * changes inside the stretch.
 */
#include "Recording.h"

#include <algorithm>
#include <cmath>

namespace {

// The change in force at `index`: the last one starting at or before it.
template <typename Change>
const Change *changeAt(const std::vector<Change> &changes, qsizetype index)
{
    // With changes at 0 and 5, index 4 gets the first and index 5 the second; an empty list, or a
    // first change after the index, gives nullptr.
    const auto after = std::upper_bound(changes.begin(), changes.end(), index,
        [](qsizetype at, const Change &change) { return at < change.first; });
    return after == changes.begin() ? nullptr : &*(after - 1);
}

// Whether a change starts within the stretch after its first reading.
template <typename Change>
bool changesWithin(const std::vector<Change> &changes, const Recording::Stretch &stretch)
{
    const auto after = std::upper_bound(changes.begin(), changes.end(), stretch.first,
        [](qsizetype at, const Change &change) { return at < change.first; });
    // A change exactly at stretch.first is in force for the whole stretch, not within it: for
    // 10..20, a change at 10 passes and one at 11 to 20 counts.
    return after != changes.end() && after->first <= stretch.last;
}

// The baseline an event row tells: "baseline 250", "zeroed: baseline 250".
std::optional<qint64> baselineOf(const QString &event)
{
    static const QString settings = QStringLiteral("baseline ");
    static const QString zeroed = QStringLiteral("zeroed: baseline ");
    const qsizetype at = event.startsWith(settings) ? settings.size()
        : event.startsWith(zeroed)                  ? zeroed.size()
                                                    : -1;
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    // The whole rest must parse as a number, so "baseline 250 (set)" gives no baseline.
    const qint64 baseline = event.mid(at).toLongLong(&ok);
    return ok ? std::optional<qint64>(baseline) : std::nullopt;
}

} // namespace

qint64 Recording::shownCount(qsizetype index) const
{
    const OffsetChange *change = changeAt(m_offsets, index);
    return qint64(m_raw[size_t(index)]) - (change ? change->offset : 0);
}

std::optional<qint64> Recording::baselineAt(qsizetype index) const
{
    const BaselineChange *change = changeAt(m_baselines, index);
    return change ? change->baseline : std::nullopt;
}

std::optional<Recording::Stretch> Recording::within(double from_s, double to_s) const
{
    // Elapsed times are whole milliseconds; a bound given in seconds is met exactly.
    const double from_ms = std::ceil(from_s * 1000.0 - 1e-6);
    // Both bounds are nudged by 1e-6 before rounding inward: 1.234 s can compute as
    // 1233.9999999998 ms, which floors to 1233 without the nudge.
    const double to_ms = std::floor(to_s * 1000.0 + 1e-6);
    if (isEmpty() || from_ms > to_ms)
        return std::nullopt;
    Stretch stretch;
    // When the elapsed times ascend, two binary searches find the first reading at or after
    // from_ms and the first one past to_ms.
    if (m_ordered) {
        const auto begin = m_elapsed.begin();
        const auto first = std::partition_point(
            begin, m_elapsed.end(), [from_ms](quint32 t) { return double(t) < from_ms; });
        const auto end = std::partition_point(
            begin, m_elapsed.end(), [to_ms](quint32 t) { return double(t) <= to_ms; });
        stretch = { qsizetype(first - begin), qsizetype(end - begin) - 1 };
    } else {
        stretch.first = size();
        for (qsizetype i = 0; i < size(); ++i) {
            const auto t = double(m_elapsed[size_t(i)]);
            if (t >= from_ms && t <= to_ms) {
                stretch.first = std::min(stretch.first, i);
                stretch.last = i;
            }
        }
    }
    // A window that holds no reading gives first = last + 1: with readings at 100 and 200 ms, the
    // window 120 to 180 gives first 1 and last 0.
    if (stretch.first > stretch.last)
        return std::nullopt;
    return stretch;
}

StretchStatistics Recording::statistics(const Stretch &stretch) const
{
    StretchStatistics figures;
    if (stretch.size() <= 0)
        return figures;
    figures.first_time = m_elapsed[size_t(stretch.first)];
    figures.last_time = m_elapsed[size_t(stretch.last)];
    const OffsetChange *change = changeAt(m_offsets, stretch.first);
    qint64 offset = change ? change->offset : 0;
    // next is the first change after the one in force, so each reading only compares against that
    // one change.
    auto next = change ? m_offsets.begin() + (change - m_offsets.data()) + 1 : m_offsets.begin();
    for (qsizetype i = stretch.first; i <= stretch.last; ++i) {
        if (next != m_offsets.end() && next->first == i)
            offset = (next++)->offset;
        figures.include(qint64(m_raw[size_t(i)]) - offset, i);
    }
    return figures;
}

std::optional<qint64> Recording::absoluteShift(const Stretch &stretch, QString *why) const
{
    const auto refuse = [why](const QString &reason) -> std::optional<qint64> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (changesWithin(m_baselines, stretch))
        return refuse(QStringLiteral("the baseline changed within these readings"));
    const std::optional<qint64> baseline = baselineAt(stretch.first);
    if (!baseline)
        return refuse(QStringLiteral("the detector's baseline for these readings is not known"));
    if (changesWithin(m_offsets, stretch))
        return refuse(QStringLiteral("the zero offset changed within these readings"));
    const OffsetChange *offset = changeAt(m_offsets, stretch.first);
    return *baseline + (offset ? offset->offset : 0);
}

void Recording::readBaselines()
{
    for (const Event &event : m_events) {
        const std::optional<qint64> baseline = baselineOf(event.text);
        if (!baseline)
            continue;
        // Of several baseline events at the same reading, the last one wins.
        if (!m_baselines.empty() && m_baselines.back().first == event.readings_before)
            m_baselines.pop_back();
        // A repeat of the baseline in force adds no change: 250 at 0, 250 at 10 and 300 at 20 give
        // changes at 0 and 20.
        if (m_baselines.empty() || m_baselines.back().baseline != baseline)
            m_baselines.push_back({ event.readings_before, baseline });
    }
}
