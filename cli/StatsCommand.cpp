/*
 * Reads a recording and refuses it when any row cannot be read. It then narrows the recording to
 * the readings between the requested elapsed times and writes their figures to standard output, as
 * aligned text or as one JSON object. figuresOf computes the statistics, the variance-to-mean
 * ratio and, on request, the Allan deviation, and collects as notes the reason for any figure it
 * cannot give. The notes go to standard error only after the figures are out.
 */
#include "StatsCommand.h"

#include "Cli.h"
#include "StandardOutput.h"
#include "TavrinError.h"
#include "recordings/RecordingReader.h"
#include "statistics/AllanDeviation.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// At most this many unreadable rows are listed.
constexpr qsizetype LISTED_PROBLEMS = 10;

// NaN and an empty adev stand for figures that could not be given.
struct Figures
{
    StretchStatistics statistics;
    double variance_over_mean = std::numeric_limits<double>::quiet_NaN();
    std::optional<AllanDeviation> adev;
};

// NaN and infinities have no JSON form, so they are written as null.
QByteArray json(double value)
{
    // The shortest digits that read back as the same double.
    return std::isfinite(value)
        ? QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1()
        : QByteArray("null");
}

QString text(double value, int decimals)
{
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("n/a");
}

QByteArray jsonObject(const Figures &figures)
{
    const StretchStatistics &s = figures.statistics;
    // With no readings, span_s, min and max are written as null rather than taken from empty
    // statistics.
    const bool any = s.count > 0;
    const double none = std::numeric_limits<double>::quiet_NaN();
    QByteArray out = "{\"readings\": " + QByteArray::number(s.count) + ", \"span_s\": "
        + json(any ? double(s.duration()) / 1000.0 : none) + ", \"mean\": " + json(s.mean())
        + ", \"sd\": " + json(s.standardDeviation()) + ", \"se\": " + json(s.standardError())
        + ", \"min\": " + (any ? QByteArray::number(s.minimum) : QByteArray("null"))
        + ", \"max\": " + (any ? QByteArray::number(s.maximum) : QByteArray("null"))
        + ", \"variance_over_mean\": " + json(figures.variance_over_mean);
    // adev appears only when it was asked for and could be computed.
    if (figures.adev) {
        out += ", \"adev\": [";
        bool first = true;
        for (const AllanDeviation::Point &point : figures.adev->points()) {
            out += (first ? "" : ", ") + QByteArray("{\"tau_s\": ") + json(point.tau_s)
                + ", \"m\": " + QByteArray::number(point.m) + ", \"adev\": " + json(point.adev)
                + ", \"lo\": " + json(point.lo) + ", \"hi\": " + json(point.hi) + '}';
            first = false;
        }
        out += ']';
    }
    return out + "}\n";
}

// The same decimals as the console's statistics panel.
QString textLines(const Figures &figures)
{
    const StretchStatistics &s = figures.statistics;
    const bool any = s.count > 0;
    const double none = std::numeric_limits<double>::quiet_NaN();
    QString out;
    const auto line = [&out](const char *name, const QString &value) {
        // Names are left-aligned in a field 20 characters wide, so "mean" is followed by 16 spaces
        // before its value.
        out += QStringLiteral("%1%2\n").arg(QLatin1String(name), -20).arg(value);
    };
    line("readings", QString::number(s.count));
    line("span_s", text(any ? double(s.duration()) / 1000.0 : none, 3));
    line("mean", text(s.mean(), 2));
    line("sd", text(s.standardDeviation(), 2));
    line("se", text(s.standardError(), 3));
    line("min", any ? QString::number(s.minimum) : QStringLiteral("n/a"));
    line("max", any ? QString::number(s.maximum) : QStringLiteral("n/a"));
    line("variance_over_mean", text(figures.variance_over_mean, 3));
    if (!figures.adev)
        return out;
    out += QStringLiteral("\ntau_s\tm\tadev\tlo\thi\n");
    for (const AllanDeviation::Point &point : figures.adev->points())
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                   .arg(point.tau_s, 0, 'g', 6)
                   .arg(point.m)
                   .arg(point.adev, 0, 'g', 6)
                   .arg(point.lo, 0, 'g', 6)
                   .arg(point.hi, 0, 'g', 6);
    return out;
}

void reportProblems(const QString &path, const Recording &recording)
{
    const QString name = QFileInfo(path).fileName();
    const std::vector<Recording::Problem> &problems = recording.problems();
    // Only the first LISTED_PROBLEMS are listed, and the rest are counted from problemCount(). For
    // example, 25 problems give 10 lines and "15 more rows".
    for (qsizetype i = 0; i < std::min(qsizetype(problems.size()), LISTED_PROBLEMS); ++i) {
        const Recording::Problem &problem = problems[size_t(i)];
        StandardOutput::printError(QStringLiteral("%1, line %2: %3: \u201c%4\u201d")
                                       .arg(name)
                                       .arg(problem.line)
                                       .arg(problem.reason, problem.text));
    }
    const qint64 more
        = recording.problemCount() - std::min(qint64(problems.size()), qint64(LISTED_PROBLEMS));
    if (more > 0)
        StandardOutput::printError(
            QStringLiteral("%1: %2 more rows that cannot be read.").arg(name).arg(more));
    // The refusal always comes last, since exec() gives no figures for such a recording.
    StandardOutput::printError(
        QStringLiteral("%1: no figures from a recording with rows that cannot be read.").arg(name));
}

Figures figuresOf(const Recording &recording, const std::optional<Recording::Stretch> &stretch,
    bool adev, QStringList &notes)
{
    Figures figures;
    // No stretch means no reading fell within the requested times, so the figures stay empty.
    if (!stretch) {
        notes << QStringLiteral("No readings in the times asked for.");
        return figures;
    }
    figures.statistics = recording.statistics(*stretch);
    QString why;
    // The shift turns the mean back into a mean of absolute counts. For example, a mean of 40 with
    // a shift of 1000 gives a ratio of variance / 1040.
    if (const std::optional<qint64> shift = recording.absoluteShift(*stretch, &why)) {
        const double mean = figures.statistics.mean() + double(*shift);
        // A mean of zero or below would divide by zero or give a meaningless ratio, so a note is
        // given instead.
        if (mean > 0.0)
            figures.variance_over_mean = figures.statistics.variance() / mean;
        else
            notes << QStringLiteral("variance_over_mean: the mean of the absolute counts is not "
                                    "above 0.");
    } else {
        notes << QStringLiteral("variance_over_mean: not given: %1.").arg(why);
    }
    if (!adev)
        return figures;
    // Elapsed times and raw counts are cut to the same stretch, so index i is the same reading in
    // both.
    const std::span<const quint32> times
        = recording.elapsedMs().subspan(size_t(stretch->first), size_t(stretch->size()));
    const ReadingIntervals intervals = ReadingIntervals::of(
        stretch->size(), [times](qsizetype i) { return qint64(times[size_t(i)]); });
    if (!intervals.remark().isEmpty())
        notes << QStringLiteral("adev: ") + intervals.remark();
    figures.adev = AllanDeviation::compute(
        recording.rawCounts().subspan(size_t(stretch->first), size_t(stretch->size())), intervals);
    if (figures.adev && !figures.adev->minimumText().isEmpty())
        notes << QStringLiteral("adev: ") + figures.adev->minimumText() + QLatin1Char('.');
    return figures;
}

} // namespace

int StatsCommand::exec() const
{
    const QString &path = *m_invocation.file;
    std::optional<Recording> recording;
    try {
        recording = RecordingReader::read(path);
    } catch (const TavrinError &error) {
        StandardOutput::printError(error.message());
        return Cli::FAILURE;
    }
    // Any unreadable row stops the command before it computes figures from only part of the file.
    if (recording->problemCount() > 0) {
        reportProblems(path, *recording);
        return Cli::FAILURE;
    }
    // A missing bound becomes an infinity, so an open side takes every reading from the start, or
    // up to the end.
    const std::optional<Recording::Stretch> stretch
        = recording->within(m_invocation.from_s.value_or(-std::numeric_limits<double>::infinity()),
            m_invocation.to_s.value_or(std::numeric_limits<double>::infinity()));
    QStringList notes;
    const Figures figures = figuresOf(*recording, stretch, m_invocation.adev, notes);
    try {
        if (m_invocation.json)
            StandardOutput::write(jsonObject(figures));
        else
            StandardOutput::write(textLines(figures).toUtf8());
    } catch (const TavrinError &error) {
        StandardOutput::printError(error.message());
        return Cli::FAILURE;
    }
    // The notes follow the figures on standard error, so standard output holds only the figures.
    for (const QString &note : notes)
        StandardOutput::printError(note);
    return Cli::SUCCESS;
}
