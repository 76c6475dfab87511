// velmora-bench: the console's GUI-thread cost per reading at plot lengths from
// 1,000 to 9,999,999 against the same work done as first written, the rate of
// readings through the whole serial path at the largest plot, and a long run at
// full speed for memory growth and lost readings. Run without arguments for the
// figures in the README; --help lists the options.
#include "LiteralBench.h"
#include "ReadingBench.h"
#include "SerialBench.h"
#include "Themes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

const QString RESULT_PREFIX = QStringLiteral("RESULT ");

struct Settings
{
    int runs = 3;
    QList<int> lengths { 1000, 100000, 1000000, 9999999 };
    QSize plotSize { 1000, 500 };
    double rate = 10000;
    double seconds = 5;
    double endToEndSeconds = 10;
    qint64 enduranceReadings = 936000;
    int enduranceLength = 1000000;
    bool literal = true;
    bool endToEnd = true;
};

void print(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Runs this program again in one of its single measurements and takes its result.
std::optional<QJsonObject> runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        print(QStringLiteral("measurement %1 failed").arg(arguments.join(QLatin1Char(' '))));
        return std::nullopt;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith(RESULT_PREFIX.toLatin1()))
            return QJsonDocument::fromJson(line.mid(RESULT_PREFIX.size())).object();
    }
    return std::nullopt;
}

QList<QJsonObject> runChildren(int runs, const QStringList &arguments)
{
    QList<QJsonObject> results;
    for (int run = 0; run < runs; ++run) {
        if (const std::optional<QJsonObject> result = runChild(arguments))
            results.append(*result);
    }
    return results;
}

double median(const QList<QJsonObject> &results, const QString &key)
{
    QList<double> values;
    for (const QJsonObject &result : results)
        values.append(result.value(key).toDouble());
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString number(double value, int decimals)
{
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

QStringList commonArguments(const Settings &settings)
{
    return { QStringLiteral("--size"),
        QStringLiteral("%1x%2").arg(settings.plotSize.width()).arg(settings.plotSize.height()),
        QStringLiteral("--rate"), QString::number(settings.rate), QStringLiteral("--seconds"),
        QString::number(settings.seconds) };
}

struct Row
{
    QString label;
    QString key;
    int decimals;
};

void printLengths(const Settings &settings)
{
    QList<QList<QJsonObject>> fast;
    QList<QList<QJsonObject>> literal;
    for (const int length : settings.lengths) {
        const QStringList arguments = commonArguments(settings)
            + QStringList { QStringLiteral("--length"), QString::number(length) };
        fast.append(runChildren(settings.runs,
            QStringList { QStringLiteral("--child"), QStringLiteral("readings") } + arguments));
        literal.append(settings.literal
                ? runChildren(settings.runs,
                      QStringList { QStringLiteral("--child"), QStringLiteral("literal") } + arguments)
                : QList<QJsonObject> {});
    }

    const QList<Row> rows {
        { QStringLiteral("GUI time per reading, median (us)"), QStringLiteral("reading_median_us"), 1 },
        { QStringLiteral("GUI time per reading, 99th percentile (us)"), QStringLiteral("reading_p99_us"), 1 },
        { QStringLiteral("GUI time per reading, mean = amortised (us)"), QStringLiteral("reading_mean_us"), 1 },
        { QStringLiteral("GUI time per reading, 99.9th percentile (us)"), QStringLiteral("reading_p999_us"), 1 },
        { QStringLiteral("GUI time per reading, longest (ms)"), QStringLiteral("reading_max_ms"), 2 },
        { QStringLiteral("readings with a redraw, median (ms)"), QStringLiteral("redraw_reading_median_ms"), 2 },
        { QStringLiteral("readings with a redraw, 99th percentile (ms)"), QStringLiteral("redraw_reading_p99_ms"), 2 },
        { QStringLiteral("redraws per second"), QStringLiteral("redraws_per_s"), 1 },
        { QStringLiteral("readings per second fed"), QStringLiteral("rate"), 0 },
        { QStringLiteral("GUI thread busy (fraction)"), QStringLiteral("busy_fraction"), 3 },
        { QStringLiteral("crosshair snap per mouse report (us)"), QStringLiteral("crosshair_median_us"), 1 },
        { QStringLiteral("crosshair report with its redraw (ms)"), QStringLiteral("crosshair_drawn_median_ms"), 2 },
        { QStringLiteral("length halved on a full buffer (ms)"), QStringLiteral("shrink_ms"), 1 },
        { QStringLiteral("length restored (ms)"), QStringLiteral("grow_ms"), 1 },
        { QStringLiteral("zero on, full buffer, redraw included (ms)"), QStringLiteral("zero_on_ms"), 1 },
        { QStringLiteral("zero off (ms)"), QStringLiteral("zero_off_ms"), 1 },
        { QStringLiteral("save full buffer as .csv (s)"), QStringLiteral("save_s"), 3 },
        { QStringLiteral("peak resident memory, whole program (MB)"), QStringLiteral("peak_rss_mb"), 1 },
    };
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
        for (const QList<QJsonObject> &results : fast)
            line += QStringLiteral(" %1 |").arg(number(median(results, row.key), row.decimals));
        print(line);
    }
    if (!settings.literal)
        return;
    QString literalLine = QStringLiteral("| as first written: time per reading, median (ms) |");
    QString literalMemory = QStringLiteral("| as first written: peak resident memory (MB) |");
    QString ratioLine = QStringLiteral("| speed-up per reading (median against median) |");
    for (qsizetype index = 0; index < settings.lengths.size(); ++index) {
        const double literalMs = median(literal[index], QStringLiteral("reading_median_ms"));
        const double fastMs = median(fast[index], QStringLiteral("reading_median_us")) / 1000;
        const double fastMeanMs = median(fast[index], QStringLiteral("reading_mean_us")) / 1000;
        literalLine += QStringLiteral(" %1 |").arg(number(literalMs, 2));
        literalMemory += QStringLiteral(" %1 |").arg(
            number(median(literal[index], QStringLiteral("peak_rss_mb")), 1));
        ratioLine += QStringLiteral(" %1x (%2x amortised) |")
                         .arg(number(literalMs / fastMs, 0), number(literalMs / fastMeanMs, 0));
    }
    print(literalLine);
    print(literalMemory);
    print(ratioLine);
}

void printEndToEnd(const Settings &settings)
{
    const QList<QJsonObject> results = runChildren(settings.runs,
        QStringList { QStringLiteral("--child"), QStringLiteral("end-to-end"), QStringLiteral("--size"),
            QStringLiteral("%1x%2").arg(settings.plotSize.width()).arg(settings.plotSize.height()),
            QStringLiteral("--seconds"), QString::number(settings.endToEndSeconds) });
    QStringList rates;
    for (const QJsonObject &result : results)
        rates << number(result.value(QStringLiteral("readings_per_s")).toDouble(), 0);
    print(QStringLiteral("End to end, plot at 9,999,999 points, virtual photodetector answering "
                         "at once: %1 readings/s reach the read-outs (median of %2 runs of %3 s: %4)")
              .arg(number(median(results, QStringLiteral("readings_per_s")), 0))
              .arg(results.size())
              .arg(settings.endToEndSeconds)
              .arg(rates.join(QStringLiteral(", "))));
}

void printEndurance(const Settings &settings)
{
    const std::optional<QJsonObject> result = runChild({ QStringLiteral("--child"),
        QStringLiteral("endurance"), QStringLiteral("--length"),
        QString::number(settings.enduranceLength), QStringLiteral("--readings"),
        QString::number(settings.enduranceReadings) });
    if (!result)
        return;
    const auto value = [&result](const char *key) { return result->value(QLatin1String(key)).toDouble(); };
    const double growth = (value("rss_end_mb") / value("rss_start_mb") - 1) * 100;
    print(QStringLiteral("Endurance, plot at %1 points: %2 readings emitted by the task, %3 shown, "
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
                  number(growth, 1),
                  number(value("peak_rss_mb"), 1)));
}

QSize parseSize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

int childMain(const QCommandLineParser &parser, const Settings &settings)
{
    const QString mode = parser.value(QStringLiteral("child"));
    const int length = parser.value(QStringLiteral("length")).toInt();
    QJsonObject result;
    if (mode == QLatin1String("readings")) {
        result = ReadingBench({ length, settings.plotSize, settings.rate, settings.seconds }).run();
    } else if (mode == QLatin1String("literal")) {
        result = LiteralBench(length, settings.plotSize).run();
    } else if (mode == QLatin1String("end-to-end")) {
        result = SerialBench({ 9999999, settings.plotSize, settings.seconds, 0 }).endToEnd();
    } else if (mode == QLatin1String("endurance")) {
        result = SerialBench({ length, settings.plotSize, 0,
                                 parser.value(QStringLiteral("readings")).toLongLong() })
                     .endurance();
    } else {
        return 2;
    }
    print(RESULT_PREFIX + QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The console's own log lines would only blur the figures.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    QApplication app(argc, argv);
    // Painted as the console paints itself: its fonts, palette and style sheet.
    add_open_sans();
    apply_dark_theme(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Measures the console's work per reading, at plot lengths up to 9,999,999."));
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("runs"), QStringLiteral("Runs per measurement (median reported)."),
            QStringLiteral("n"), QStringLiteral("3") },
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
    parser.process(app);

    Settings settings;
    settings.runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    settings.lengths.clear();
    for (const QString &length : parser.value(QStringLiteral("lengths")).split(QLatin1Char(',')))
        settings.lengths.append(length.toInt());
    settings.plotSize = parseSize(parser.value(QStringLiteral("size")));
    settings.rate = parser.value(QStringLiteral("rate")).toDouble();
    settings.seconds = parser.value(QStringLiteral("seconds")).toDouble();
    settings.endToEndSeconds = parser.value(QStringLiteral("end-to-end-seconds")).toDouble();
    settings.enduranceReadings = parser.value(QStringLiteral("readings")).toLongLong();
    settings.literal = !parser.isSet(QStringLiteral("no-literal"));
    settings.endToEnd = !parser.isSet(QStringLiteral("no-end-to-end"));
    if (parser.isSet(QStringLiteral("child")))
        return childMain(parser, settings);

    print(QStringLiteral("velmora-bench %1").arg(QCoreApplication::arguments().mid(1).join(QLatin1Char(' '))));
    print(QStringLiteral("%1, %2 cores, %3; load average before: %4")
              .arg(QSysInfo::prettyProductName())
              .arg(QThread::idealThreadCount())
              .arg(QDateTime::currentDateTime().toString(Qt::ISODate), loadAverage()));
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
        printLengths(settings);
        if (settings.endToEnd)
            printEndToEnd(settings);
    }
    print(QStringLiteral("load average after: %1").arg(loadAverage()));
    return 0;
}
