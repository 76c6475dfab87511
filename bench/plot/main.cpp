// velmora-bench: the console's GUI-thread cost per reading at plot lengths from
// 1,000 to 9,999,999 against the same work done as first written or, with --peers,
// beside pyqtgraph and Qt Charts; the rate of readings through the whole serial path
// at the largest plot; and a long run at full speed for memory growth and lost
// readings. --help lists the options.
#include "LiteralBench.h"
#include "MeasuredProcess.h"
#include "Program.h"
#include "ReadingBench.h"
#include "SerialBench.h"
#include "Themes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// The figures of the comparison, as the JSON output names them, and the key of a
// measurement's result each is the median of.
const QList<std::pair<QString, QString>> COMPARED {
    { QStringLiteral("median_us"), QStringLiteral("reading_median_us") },
    { QStringLiteral("on_time_median_us"), QStringLiteral("on_time_median_us") },
    { QStringLiteral("p99_us"), QStringLiteral("reading_p99_us") },
    { QStringLiteral("mean_us"), QStringLiteral("reading_mean_us") },
    { QStringLiteral("longest_ms"), QStringLiteral("reading_max_ms") },
    { QStringLiteral("busy"), QStringLiteral("busy_fraction") },
    { QStringLiteral("rss_mb"), QStringLiteral("peak_rss_mb") },
};

// A Qt Charts redraw of 9,999,999 points takes about 40 s and more than 5 GB.
constexpr int QT_CHARTS_LONGEST = 1000000;

// These are defaults; main overwrites most of them from the command line. A child rebuilds the
// same settings from the options its parent wrote for it.
struct Settings
{
    // These are rounds per program and length; main never lets this fall below 1.
    int runs = 3;
    // main replaces this with the --lengths list.
    QList<int> lengths { 1000, 100000, 1000000, 9999999 };
    QSize plotSize { 1000, 500 };
    // Readings per second fed to the console in each measurement.
    double rate = 10000;
    double seconds = 5;
    // This is passed to the end-to-end child as its --seconds.
    double endToEndSeconds = 10;
    qint64 enduranceReadings = 936000;
    // No option sets this, so the endurance run uses this length.
    int enduranceLength = 1000000;
    // Whether the baseline joins the measured programs; main turns it off when --peers is set.
    bool literal = true;
    bool endToEnd = true;
    bool peers = false;
    bool json = false;
};

// Standard output is flushed after every line, so results appear at once and in order with the
// progress lines on standard error.
void print(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// What the bench is doing now, so that a run of many minutes is never silent.
void progress(const QString &text)
{
    std::fputs(qPrintable(QStringLiteral("velmora-bench: %1\n").arg(text)), stderr);
    std::fflush(stderr);
}

// Returns the first three fields of /proc/loadavg, the 1, 5 and 15 minute averages, or "unknown"
// when the file cannot be opened.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

QString number(double value, int decimals)
{
    // A figure no run measured.
    if (std::isnan(value))
        return QStringLiteral("-");
    // The English locale groups thousands with commas and uses a point for decimals, so 9999999
    // with 0 decimals prints as 9,999,999.
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

// Gives NaN when no result has the key, and number prints that as a dash.
double median(const QList<QJsonObject> &results, const QString &key)
{
    return MeasuredProcess::median(results, key);
}

// The bench runs itself again as a child in readings mode, so each measurement of the console
// starts in a fresh process.
Program velmora()
{
    return { QStringLiteral("Velmora"), QStringLiteral("velmora"),
        QCoreApplication::applicationFilePath(),
        { QStringLiteral("--child"), QStringLiteral("readings") } };
}

// The baseline is run the same way, as a child of this executable in literal mode.
Program literalVelmora()
{
    return { QStringLiteral("as first written"), QStringLiteral("literal"),
        QCoreApplication::applicationFilePath(),
        { QStringLiteral("--child"), QStringLiteral("literal") } };
}

// The peers get the same four options as the console, and Qt Charts stops at QT_CHARTS_LONGEST.
// main leaves out, with a notice, any peer that cannot be run.
QList<Program> peers()
{
    const QString directory = QStringLiteral(VELMORA_PEERS_DIR);
    // Debian's interpreter, which the Debian packages of the peer are built for.
    return {
        { QStringLiteral("pyqtgraph"), QStringLiteral("pyqtgraph"),
            QStringLiteral("/usr/bin/python3"),
            { directory + QStringLiteral("/pyqtgraph_peer.py") } },
        { QStringLiteral("Qt Charts"), QStringLiteral("qtcharts"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-peer-qtcharts"), {},
            QT_CHARTS_LONGEST },
        // What the console's plotting library costs by itself.
        { QStringLiteral("QCustomPlot alone"), QStringLiteral("qcustomplot"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-peer-qcustomplot"),
            {} },
    };
}

// Results of every program at every length, rounds interleaved: each round runs
// every program once at a length, so that a busy spell of the machine falls on all
// of them alike.
class Measurements
{
public:
    // The settings are held by reference, so they must outlive this object; the programs are
    // copied.
    Measurements(const Settings &settings, const QList<Program> &programs)
        : m_settings(settings)
        , m_programs(programs)
    { }

    // Length is the outer loop, then round, then program. At each length every program runs once
    // per round before the next round begins: with three rounds and programs A and B, the order is
    // A B A B A B. A failed run only writes its error and leaves fewer results for that median.
    void run()
    {
        int step = 0;
        // The steps are counted first, leaving out skipped programs, so progress can show n of the
        // total.
        const int steps = countSteps();
        for (const int length : m_settings.lengths) {
            for (int round = 1; round <= m_settings.runs; ++round) {
                for (const Program &program : m_programs) {
                    // A program that cannot be run, or a length above its longest, is skipped and
                    // not counted as a step.
                    if (!measures(program, length))
                        continue;
                    progress(QStringLiteral("[%1/%2] %3 points, round %4 of %5: %6")
                                 .arg(++step)
                                 .arg(steps)
                                 .arg(number(length, 0))
                                 .arg(round)
                                 .arg(m_settings.runs)
                                 .arg(program.name));
                    const std::optional<QJsonObject> result
                        = MeasuredProcess::run(program.executable,
                            program.arguments(
                                length, m_settings.plotSize, m_settings.rate, m_settings.seconds));
                    if (result)
                        m_results[program.key][length].append(*result);
                }
            }
        }
    }

    // Returns an empty list when the program or the length has no result; medians turn that into
    // NaN and the tables into dashes.
    QList<QJsonObject> results(const QString &program, int length) const
    {
        return m_results.value(program).value(length);
    }

private:
    bool measures(const Program &program, int length) const
    {
        return program.isAvailable() && length <= program.longestLength;
    }

    int countSteps() const
    {
        int steps = 0;
        for (const int length : m_settings.lengths) {
            for (const Program &program : m_programs)
                steps += measures(program, length) ? m_settings.runs : 0;
        }
        return steps;
    }

    const Settings &m_settings;
    const QList<Program> m_programs;
    // Results keyed by program key and then by length, in the order the rounds produced them.
    QMap<QString, QMap<int, QList<QJsonObject>>> m_results;
};

// One table line: its label, the result key whose median fills its cells, and its decimal places.
struct Row
{
    QString label;
    QString key;
    int decimals;
};

// Prints a Markdown table of the console's figures with one column per length and one row per
// figure. Each cell is the median over the rounds.
void printVelmoraTable(const Settings &settings, const Measurements &measurements)
{
    const QList<Row> rows {
        { QStringLiteral("GUI time per reading, median (us)"), QStringLiteral("reading_median_us"),
            1 },
        { QStringLiteral("readings delivered on time, median (us)"),
            QStringLiteral("on_time_median_us"), 1 },
        { QStringLiteral("readings delivered on time (fraction)"),
            QStringLiteral("on_time_fraction"), 3 },
        { QStringLiteral("GUI time per reading, 99th percentile (us)"),
            QStringLiteral("reading_p99_us"), 1 },
        { QStringLiteral("GUI time per reading, mean = amortised (us)"),
            QStringLiteral("reading_mean_us"), 1 },
        { QStringLiteral("GUI time per reading, 99.9th percentile (us)"),
            QStringLiteral("reading_p999_us"), 1 },
        { QStringLiteral("GUI time per reading, longest (ms)"), QStringLiteral("reading_max_ms"),
            2 },
        { QStringLiteral("readings with a redraw, median (ms)"),
            QStringLiteral("redraw_reading_median_ms"), 2 },
        { QStringLiteral("readings with a redraw, 99th percentile (ms)"),
            QStringLiteral("redraw_reading_p99_ms"), 2 },
        { QStringLiteral("redraw alone, GUI thread, median (ms)"),
            QStringLiteral("redraw_median_ms"), 2 },
        { QStringLiteral("curve painted ahead, graph's thread, median (ms)"),
            QStringLiteral("painted_ahead_median_ms"), 2 },
        { QStringLiteral("redraws per second"), QStringLiteral("redraws_per_s"), 1 },
        { QStringLiteral("redraws that drew the curve painted ahead (fraction)"),
            QStringLiteral("drawn_ahead_fraction"), 3 },
        { QStringLiteral("readings per second fed"), QStringLiteral("rate"), 0 },
        { QStringLiteral("GUI thread busy (fraction)"), QStringLiteral("busy_fraction"), 3 },
        { QStringLiteral("crosshair snap per mouse report (us)"),
            QStringLiteral("crosshair_median_us"), 1 },
        { QStringLiteral("crosshair report with its redraw (ms)"),
            QStringLiteral("crosshair_drawn_median_ms"), 2 },
        { QStringLiteral("length halved on a full buffer (ms)"), QStringLiteral("shrink_ms"), 1 },
        { QStringLiteral("length restored (ms)"), QStringLiteral("grow_ms"), 1 },
        { QStringLiteral("zero on, full buffer, redraw included (ms)"),
            QStringLiteral("zero_on_ms"), 1 },
        { QStringLiteral("zero off (ms)"), QStringLiteral("zero_off_ms"), 1 },
        { QStringLiteral("save full buffer as .csv (s)"), QStringLiteral("save_s"), 3 },
        { QStringLiteral("peak resident memory through the readings, whole program (MB)"),
            QStringLiteral("peak_rss_mb"), 1 },
        { QStringLiteral("peak resident memory with the steps above (MB)"),
            QStringLiteral("run_peak_rss_mb"), 1 },
    };
    // The ---: markers right-align the number columns.
    QString header = QStringLiteral("| data length |");
    QString rule = QStringLiteral("|---|");
    for (const int length : settings.lengths) {
        header += QStringLiteral(" %1 |").arg(number(length, 0));
        rule += QStringLiteral("---:|");
    }
    print(header);
    print(rule);
    for (const Row &row : rows) {
        QString line = QStringLiteral("| %1 |").arg(row.label);
        // A length at which the console has no result shows a dash.
        for (const int length : settings.lengths)
            line += QStringLiteral(" %1 |").arg(
                number(median(measurements.results(QStringLiteral("velmora"), length), row.key),
                    row.decimals));
        print(line);
    }
}

// Prints three rows beneath the console's table: the baseline's median time per reading, its peak
// memory, and the speed-up at each length.
void printLiteral(const Settings &settings, const Measurements &measurements)
{
    QString literalLine = QStringLiteral("| as first written: time per reading, median (ms) |");
    QString literalMemory = QStringLiteral("| as first written: peak resident memory (MB) |");
    QString ratioLine = QStringLiteral("| speed-up per reading (median against median) |");
    for (const int length : settings.lengths) {
        const QList<QJsonObject> literal = measurements.results(QStringLiteral("literal"), length);
        const QList<QJsonObject> fast = measurements.results(QStringLiteral("velmora"), length);
        const double literalMs = median(literal, QStringLiteral("reading_median_ms"));
        // The console reports microseconds and the baseline milliseconds, so the console's figure
        // is divided by 1000 first: 20 ms against 40 us gives 500x.
        const double fastMs = median(fast, QStringLiteral("reading_median_us")) / 1000;
        const double fastMeanMs = median(fast, QStringLiteral("reading_mean_us")) / 1000;
        literalLine += QStringLiteral(" %1 |").arg(number(literalMs, 2));
        literalMemory += QStringLiteral(" %1 |").arg(
            number(median(literal, QStringLiteral("peak_rss_mb")), 1));
        // The amortised ratio sets the baseline's median against the console's mean, which
        // includes the readings that carried a redraw.
        ratioLine += QStringLiteral(" %1x (%2x amortised) |")
                         .arg(number(literalMs / fastMs, 0), number(literalMs / fastMeanMs, 0));
    }
    print(literalLine);
    print(literalMemory);
    print(ratioLine);
}

// One cell of the peers table: the program's medians at one length, in the order the header names
// them. It shows "not run" when there are no results, as for Qt Charts above its longest length.
QString summary(const QList<QJsonObject> &results)
{
    if (results.isEmpty())
        return QStringLiteral("not run");
    const auto figure = [&results](const char *key, int decimals) {
        return number(median(results, QLatin1String(key)), decimals);
    };
    // Times are in microseconds except the longest stall, which is in milliseconds; the busy
    // fraction and the peak in MB follow.
    return QStringLiteral("%1 (%2 on time) / %3 / %4 us, %5 ms, %6, %7 MB")
        .arg(figure("reading_median_us", 1), figure("on_time_median_us", 1),
            figure("reading_p99_us", 1), figure("reading_mean_us", 1), figure("reading_max_ms", 1),
            figure("busy_fraction", 3), figure("peak_rss_mb", 1));
}

// Shows a dash when the reference is zero or NaN, since NaN > 0 is false; a NaN value also prints
// as a dash through number.
QString ratio(double value, double reference)
{
    return reference > 0 ? number(value / reference, 2) : QStringLiteral("-");
}

// Beside the peers: the figures of each program, then Velmora's against each target.
void printPeers(
    const Settings &settings, const Measurements &measurements, const QList<Program> &programs)
{
    // One column per program, each holding that program's summary cell.
    QString header = QStringLiteral("| n |");
    QString rule = QStringLiteral("|---|");
    for (const Program &program : programs) {
        header
            += QStringLiteral(" %1: median (on time) / p99 / mean, longest stall, busy, peak RSS |")
                   .arg(program.name);
        rule += QStringLiteral("---|");
    }
    print(header);
    print(rule);
    for (const int length : settings.lengths) {
        QString line = QStringLiteral("| %1 |").arg(number(length, 0));
        for (const Program &program : programs)
            line += QStringLiteral(" %1 |").arg(summary(measurements.results(program.key, length)));
        print(line);
    }
    print(QString());
    // The targets appear only in the header; the cells hold the ratios and figures themselves, not
    // a pass or a fail.
    print(QStringLiteral("| n | median / Qt Charts' (target <= 1) | on-time median / Qt Charts' "
                         "| mean / pyqtgraph's (target <= 0.25) "
                         "| longest stall ms (target <= 4) | busy (target <= 0.10 at 9,999,999) "
                         "| peak RSS MB (target <= 40 at 1,000, <= 100 at 9,999,999) "
                         "| redraw alone ms (target <= 1 at 1,000) |"));
    print(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|"));
    // A ratio below 1 means the console took less time than the peer, and a dash means the peer
    // has no result at that length.
    for (const int length : settings.lengths) {
        const QList<QJsonObject> own = measurements.results(QStringLiteral("velmora"), length);
        const auto ownFigure = [&own](const char *key) { return median(own, QLatin1String(key)); };
        const auto peerFigure = [&measurements, length](const char *program, const char *key) {
            return median(measurements.results(QLatin1String(program), length), QLatin1String(key));
        };
        print(
            QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                .arg(number(length, 0),
                    ratio(ownFigure("reading_median_us"),
                        peerFigure("qtcharts", "reading_median_us")),
                    ratio(ownFigure("on_time_median_us"),
                        peerFigure("qtcharts", "on_time_median_us")),
                    ratio(ownFigure("reading_mean_us"), peerFigure("pyqtgraph", "reading_mean_us")),
                    number(ownFigure("reading_max_ms"), 2), number(ownFigure("busy_fraction"), 3),
                    number(ownFigure("peak_rss_mb"), 1), number(ownFigure("redraw_median_ms"), 2)));
    }
}

// Nests results by length, as a string key, and then by program key. Each entry holds the run
// count and the median of every COMPARED figure under its output name. Programs with no results at
// a length are left out, but the length key stays, possibly empty.
QJsonObject jsonResults(
    const Settings &settings, const Measurements &measurements, const QList<Program> &programs)
{
    QJsonObject lengths;
    for (const int length : settings.lengths) {
        QJsonObject byProgram;
        for (const Program &program : programs) {
            const QList<QJsonObject> results = measurements.results(program.key, length);
            if (results.isEmpty())
                continue;
            QJsonObject figures { { QStringLiteral("runs"), results.size() } };
            for (const auto &[name, key] : COMPARED)
                figures.insert(name, median(results, key));
            byProgram.insert(program.key, figures);
        }
        lengths.insert(QString::number(length), byProgram);
    }
    return lengths;
}

// The readings per second that reach the read-outs through the serial path, or
// nothing when no run succeeded.
std::optional<double> printEndToEnd(const Settings &settings)
{
    // Each run is a fresh child in end-to-end mode with the plot size and the serial run's own
    // seconds; failed runs are dropped.
    QList<QJsonObject> results;
    for (int run = 1; run <= settings.runs; ++run) {
        progress(QStringLiteral("serial path, run %1 of %2").arg(run).arg(settings.runs));
        const std::optional<QJsonObject> result
            = MeasuredProcess::run(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--child"), QStringLiteral("end-to-end"), QStringLiteral("--size"),
                    QStringLiteral("%1x%2")
                        .arg(settings.plotSize.width())
                        .arg(settings.plotSize.height()),
                    QStringLiteral("--seconds"), QString::number(settings.endToEndSeconds) });
        if (result)
            results.append(*result);
    }
    if (results.isEmpty())
        return std::nullopt;
    // Each run's rate is listed beside the median, so the spread between runs shows.
    QStringList rates;
    for (const QJsonObject &result : results)
        rates << number(result.value(QStringLiteral("readings_per_s")).toDouble(), 0);
    const double rate = median(results, QStringLiteral("readings_per_s"));
    print(
        QStringLiteral("End to end, plot at 9,999,999 points, virtual photodetector answering "
                       "at once: %1 readings/s reach the read-outs (median of %2 runs of %3 s: %4)")
            .arg(number(rate, 0))
            .arg(results.size())
            .arg(settings.endToEndSeconds)
            .arg(rates.join(QStringLiteral(", "))));
    return rate;
}

// Runs a single child in endurance mode; if it fails, only the child's error line appears.
void printEndurance(const Settings &settings)
{
    progress(QStringLiteral("endurance run of %1 readings")
                 .arg(number(double(settings.enduranceReadings), 0)));
    const std::optional<QJsonObject> result
        = MeasuredProcess::run(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--child"), QStringLiteral("endurance"), QStringLiteral("--length"),
                QString::number(settings.enduranceLength), QStringLiteral("--readings"),
                QString::number(settings.enduranceReadings) });
    if (!result)
        return;
    const auto value
        = [&result](const char *key) { return result->value(QLatin1String(key)).toDouble(); };
    // Memory growth from the settled sample to the end, in percent: 50 MB rising to 55 MB gives
    // 10.0.
    const double growth = (value("rss_end_mb") / value("rss_start_mb") - 1) * 100;
    print(
        QStringLiteral("Endurance, plot at %1 points: %2 readings emitted by the task, %3 shown, "
                       "%4 lost, in %5 s (%6 readings/s); read-outs show the last reading and "
                       "the buffer's extremes: %7")
            .arg(number(settings.enduranceLength, 0), number(value("emitted"), 0),
                number(value("shown"), 0), number(value("lost"), 0), number(value("seconds"), 0),
                number(value("readings_per_s"), 0),
                result->value(QStringLiteral("read_outs_right")).toBool() ? QStringLiteral("yes")
                                                                          : QStringLiteral("NO")));
    print(QStringLiteral("Resident memory: %1 MB before the first reading, %2 MB after %3 readings "
                         "(start), %4 MB at the end (%5%), peak %6 MB")
              .arg(number(value("rss_before_readings_mb"), 1), number(value("rss_start_mb"), 1),
                  number(value("settled_readings"), 0), number(value("rss_end_mb"), 1),
                  number(growth, 1), number(value("peak_rss_mb"), 1)));
}

// "1000x500" gives 1000 by 500. Text without exactly one x gives an invalid QSize, and parts that
// are not numbers become 0.
QSize parseSize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// Runs the one measurement its mode names and prints the result as a single RESULT line on
// standard output, where MeasuredProcess::run looks for it. An unknown mode returns 2 without that
// line, which the parent reports as a failure.
int childMain(const QCommandLineParser &parser, const Settings &settings)
{
    const QString mode = parser.value(QStringLiteral("child"));
    const int length = parser.value(QStringLiteral("length")).toInt();
    QJsonObject result;
    if (mode == QLatin1String("readings")) {
        // The values follow the order of ReadingBench::Options: length, size, rate, seconds.
        result = ReadingBench({ length, settings.plotSize, settings.rate, settings.seconds }).run();
    } else if (mode == QLatin1String("literal")) {
        result = LiteralBench(length, settings.plotSize).run();
    } else if (mode == QLatin1String("end-to-end")) {
        // End to end always uses 9,999,999 points, whatever --length says. Its seconds come from
        // --seconds, which the parent fills from its end-to-end seconds; the reading count is not
        // used by endToEnd.
        result = SerialBench({ 9999999, settings.plotSize, settings.seconds, 0 }).endToEnd();
    } else if (mode == QLatin1String("endurance")) {
        // Endurance takes its length and reading count from the parent's options; the seconds
        // field is not used by endurance.
        result = SerialBench(
            { length, settings.plotSize, 0, parser.value(QStringLiteral("readings")).toLongLong() })
                     .endurance();
    } else {
        return 2;
    }
    // The compact form keeps the JSON on one line, since MeasuredProcess splits standard output at
    // newlines.
    print(MeasuredProcess::RESULT_PREFIX
        + QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is the default, so the bench runs without a display; a value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The console's own log lines would only blur the figures.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    // This comes after the environment is set, because the platform is chosen when the application
    // is constructed.
    QApplication app(argc, argv);
    // Painted as the console paints itself: its fonts, palette and style sheet.
    add_open_sans();
    apply_dark_theme(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Measures the console's work per reading, at plot lengths up to 9,999,999."));
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("runs"),
            QStringLiteral("Runs per measurement (median reported); 3, or 5 with --peers."),
            QStringLiteral("n") },
        { QStringLiteral("peers"),
            QStringLiteral("Run pyqtgraph and Qt Charts beside the console, interleaved, and "
                           "print the comparison with the ratios against the targets.") },
        { QStringLiteral("json"), QStringLiteral("End with one JSON object of the figures.") },
        { QStringLiteral("quick"),
            QStringLiteral("Only the lengths 1,000 and 9,999,999, 2 s each.") },
        { QStringLiteral("lengths"), QStringLiteral("Plot lengths, comma-separated."),
            QStringLiteral("list"), QStringLiteral("1000,100000,1000000,9999999") },
        { QStringLiteral("size"), QStringLiteral("Plot widget size."), QStringLiteral("WxH"),
            QStringLiteral("1000x500") },
        { QStringLiteral("rate"), QStringLiteral("Readings per second fed to the console."),
            QStringLiteral("r"), QStringLiteral("10000") },
        { QStringLiteral("seconds"), QStringLiteral("Seconds of readings per measurement."),
            QStringLiteral("s"), QStringLiteral("5") },
        { QStringLiteral("end-to-end-seconds"), QStringLiteral("Seconds of the serial-path run."),
            QStringLiteral("s"), QStringLiteral("10") },
        { QStringLiteral("no-literal"), QStringLiteral("Skip the baseline.") },
        { QStringLiteral("no-end-to-end"), QStringLiteral("Skip the serial-path rate.") },
        { QStringLiteral("endurance"),
            QStringLiteral("Only the endurance run: one hour of readings at the wire's "
                           "260 a second, taken at full speed.") },
        { QStringLiteral("readings"), QStringLiteral("Readings of the endurance run."),
            QStringLiteral("n"), QStringLiteral("936000") },
        { QStringLiteral("child"), QStringLiteral("One measurement (internal)."),
            QStringLiteral("mode") },
        { QStringLiteral("length"), QStringLiteral("Plot length of one measurement (internal)."),
            QStringLiteral("n") },
    });
    // On --help or an unknown option, process prints and exits here.
    parser.process(app);

    Settings settings;
    settings.peers = parser.isSet(QStringLiteral("peers"));
    settings.json = parser.isSet(QStringLiteral("json"));
    // A --runs value below 1 is raised to 1. When --runs is not given, --peers gives 5 rounds and
    // otherwise there are 3.
    settings.runs = parser.isSet(QStringLiteral("runs"))
        ? std::max(1, parser.value(QStringLiteral("runs")).toInt())
        : (settings.peers ? 5 : 3);
    const bool quick = parser.isSet(QStringLiteral("quick"));
    settings.lengths.clear();
    // --quick shortens the lengths only when --lengths is not given; otherwise the list given, or
    // the option's default, applies.
    const QString lengths = quick && !parser.isSet(QStringLiteral("lengths"))
        ? QStringLiteral("1000,9999999")
        : parser.value(QStringLiteral("lengths"));
    // A part that is not a number becomes a length of 0.
    for (const QString &length : lengths.split(QLatin1Char(',')))
        settings.lengths.append(length.toInt());
    settings.plotSize = parseSize(parser.value(QStringLiteral("size")));
    settings.rate = parser.value(QStringLiteral("rate")).toDouble();
    // As with the lengths, an explicit --seconds overrides --quick.
    settings.seconds = quick && !parser.isSet(QStringLiteral("seconds"))
        ? 2
        : parser.value(QStringLiteral("seconds")).toDouble();
    settings.endToEndSeconds = parser.value(QStringLiteral("end-to-end-seconds")).toDouble();
    settings.enduranceReadings = parser.value(QStringLiteral("readings")).toLongLong();
    // The comparison is with the peers; the first version has been measured before.
    settings.literal = !parser.isSet(QStringLiteral("no-literal")) && !settings.peers;
    settings.endToEnd = !parser.isSet(QStringLiteral("no-end-to-end"));
    // A child returns here, once its settings are parsed from the options its parent wrote, so no
    // header lines reach the standard output the parent reads.
    if (parser.isSet(QStringLiteral("child")))
        return childMain(parser, settings);

    print(QStringLiteral("velmora-bench %1")
              .arg(QCoreApplication::arguments().mid(1).join(QLatin1Char(' '))));
    print(QStringLiteral("%1, %2 cores, %3; load average before: %4")
              .arg(QSysInfo::prettyProductName())
              .arg(QThread::idealThreadCount())
              .arg(QDateTime::currentDateTime().toString(Qt::ISODate), loadAverage()));
    // --endurance replaces the comparison tables and the serial rate; only the header lines, the
    // endurance lines and the load average are printed.
    if (parser.isSet(QStringLiteral("endurance"))) {
        printEndurance(settings);
    } else {
        print(QStringLiteral("Plot %1 x %2 px offscreen; readings fed at %3/s for %4 s; medians of "
                             "%5 runs, each in a fresh process")
                  .arg(settings.plotSize.width())
                  .arg(settings.plotSize.height())
                  .arg(number(settings.rate, 0))
                  .arg(settings.seconds)
                  .arg(settings.runs));
        // The console comes first, so the JSON lists it before the baseline and the peers.
        QList<Program> programs { velmora() };
        if (settings.literal)
            programs.append(literalVelmora());
        if (settings.peers) {
            // Only peers that can be run join the comparison; each of the others gets a notice and
            // no column.
            for (const Program &peer : peers()) {
                if (peer.isAvailable())
                    programs.append(peer);
                else
                    print(QStringLiteral("%1 is not installed (%2): scripts/setup.sh installs it")
                              .arg(peer.name, peer.executable));
            }
        }
        Measurements measurements(settings, programs);
        measurements.run();
        printVelmoraTable(settings, measurements);
        if (settings.literal)
            printLiteral(settings, measurements);
        if (settings.peers) {
            print(QString());
            printPeers(settings, measurements, programs);
        }
        // This stays empty when the serial rate is skipped or every run failed, and then the JSON
        // leaves it out.
        std::optional<double> endToEnd;
        if (settings.endToEnd)
            endToEnd = printEndToEnd(settings);
        if (settings.json) {
            QJsonObject all {
                { QStringLiteral("machine"),
                    QStringLiteral("%1, %2 cores")
                        .arg(QSysInfo::prettyProductName())
                        .arg(QThread::idealThreadCount()) },
                { QStringLiteral("plot"),
                    QStringLiteral("%1x%2")
                        .arg(settings.plotSize.width())
                        .arg(settings.plotSize.height()) },
                { QStringLiteral("rate"), settings.rate },
                { QStringLiteral("seconds"), settings.seconds },
                { QStringLiteral("runs"), settings.runs },
                { QStringLiteral("lengths"), jsonResults(settings, measurements, programs) },
            };
            if (endToEnd)
                all.insert(QStringLiteral("end_to_end_readings_per_s"), *endToEnd);
            print(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
        }
    }
    // Set beside the load printed at the start, this shows whether other work on the machine
    // overlapped the measurement.
    print(QStringLiteral("load average after: %1").arg(loadAverage()));
    return 0;
}
