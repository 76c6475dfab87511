#pragma once

#include "statistics/StretchStatistics.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

// The readings and event rows of a recording, as read back from its file. A reading
// takes eight bytes: its elapsed time in milliseconds and the detector's count. The
// count as shown and the baseline come from short lists of where they change.
class Recording
{
public:
    enum class Form {
        // The console's and velmora-cli's recordings, with or without the event column.
        RecordingCsv,
        RecordingText,
        // The plot's saved data: seconds and the count as shown.
        PlotCsv,
        PlotText,
    };

    struct Event
    {
        quint32 elapsed_ms = 0;
        QString text;
        // The file's line, counting from 1.
        qint64 line = 0;
        // The readings before it.
        qsizetype readings_before = 0;
    };

    // A row that could not be read.
    struct Problem
    {
        qint64 line = 0;
        // The row, cut short when long.
        QString text;
        QString reason;
    };

    // Where the count as shown stops being the detector's count: from reading `first`
    // on, shown = raw - offset.
    struct OffsetChange
    {
        qsizetype first = 0;
        qint64 offset = 0;
    };
    // The baseline the detector took off its counts, from reading `first` on; none
    // while no row has told it.
    struct BaselineChange
    {
        qsizetype first = 0;
        std::optional<qint64> baseline;
    };

    // Readings from `first` to `last`, both included.
    struct Stretch
    {
        qsizetype first = 0;
        qsizetype last = -1;
        qsizetype size() const { return last - first + 1; }
    };

    // At most this many problems are kept; problemCount() counts them all.
    static constexpr qsizetype KEPT_PROBLEMS = 100;

    Form form() const { return m_form; }
    qsizetype size() const { return qsizetype(m_elapsed.size()); }
    bool isEmpty() const { return m_elapsed.empty(); }

    std::span<const quint32> elapsedMs() const { return m_elapsed; }
    // The counts as the detector sent them.
    std::span<const qint32> rawCounts() const { return m_raw; }
    qint64 shownCount(qsizetype index) const;
    // The baseline in force at the reading; none where no row told it.
    std::optional<qint64> baselineAt(qsizetype index) const;

    const std::vector<Event> &events() const { return m_events; }
    const std::vector<Problem> &problems() const { return m_problems; }
    qint64 problemCount() const { return m_problem_count; }
    const std::vector<OffsetChange> &offsetChanges() const { return m_offsets; }
    const std::vector<BaselineChange> &baselineChanges() const { return m_baselines; }

    // The readings whose elapsed time lies from `from_s` to `to_s` seconds; none when
    // no reading does.
    std::optional<Stretch> within(double from_s, double to_s) const;
    // The figures of the counts as shown, as the live statistics give them; the
    // extremes' positions are readings' indices in the recording.
    StretchStatistics statistics(const Stretch &stretch) const;
    // What turns a shown count of the stretch into an absolute one, the detector's count
    // plus its baseline: the zero offset plus the baseline, when both stay the same over
    // the stretch and the baseline is known. Otherwise none, with the reason in `why`.
    std::optional<qint64> absoluteShift(const Stretch &stretch, QString *why = nullptr) const;

private:
    friend class RecordingReader;

    // The baseline changes from the event rows that tell the baseline.
    void readBaselines();

    Form m_form = Form::RecordingCsv;
    std::vector<quint32> m_elapsed;
    std::vector<qint32> m_raw;
    std::vector<OffsetChange> m_offsets;
    std::vector<BaselineChange> m_baselines;
    std::vector<Event> m_events;
    std::vector<Problem> m_problems;
    qint64 m_problem_count = 0;
    // Whether the elapsed times never decrease, as a recording's do.
    bool m_ordered = true;
};
