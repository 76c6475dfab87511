/*
 * Runs the command-line program named by VELMORA_CLI with its stats command on recordings written
 * into a temporary directory, and checks what it prints and how it exits. recording builds a file
 * from a baseline event row followed by readings 100 ms apart. write stores the file in m_dir, and
 * runCli or statsJson run the program and collect its exit code and both output streams. The
 * checks cover the JSON and text forms of the figures, the --from/--to window, the Allan deviation
 * points, the messages for unreadable files, usage and exit codes, and the compressed manual page
 * named by VELMORA_CLI_MANUAL.
 */
#include "StrictTest.h"
#include "outputs/ReadingRow.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Result of one run of the program; exitCode keeps -1 unless the process ended normally.
struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// TMPDIR is pointed at the test directory so the program's temporary files land there. A program
// that takes over 30 s to start or over 60 s to finish is killed and waited for, so the test never
// hangs on it.
Finished runCli(const QStringList &arguments, const QString &tmp)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("VELMORA_CLI"), arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    // Both streams are read only after the process has ended, so each holds the whole output.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        process.readAllStandardOutput(), process.readAllStandardError() };
}

// Readings every 100 ms, with the counts given, after a baseline row.
QByteArray recording(const QList<qint64> &counts, qint64 offset, DataFormat format)
{
    QByteArray bytes;
    if (format == DataFormat::Csv)
        ReadingRow::appendHeader(bytes);
    // A default time_point is the clock's epoch, so elapsed times come out as exact multiples of
    // 100 ms.
    const auto start = std::chrono::steady_clock::time_point {};
    // The baseline event row at the start carries the baseline of 40 that variance_over_mean adds
    // back to the counts.
    ReadingRow::ofEvent(QStringLiteral("baseline 40"), { start, 0 }, start)
        .appendLine(bytes, format);
    for (qsizetype i = 0; i < counts.size(); ++i) {
        // seq counts from 1, zeroed is the count less the offset, and reading i stands at (i + 1)
        // × 100 ms. For five readings that gives 0.1 s to 0.5 s, a span of 0.4 s.
        const Reading reading { .seq = i + 1,
            .count = counts[i],
            .zeroed = counts[i] - offset,
            .temperature = 23.5,
            .time = { start + std::chrono::milliseconds(100 * (i + 1)), 0 } };
        ReadingRow::of(reading, start).appendLine(bytes, format);
    }
    return bytes;
}

} // namespace

// Every test shares the one temporary directory, created once for the whole case, and write
// replaces any file of the same name.
class TestCliStats : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void figuresOfTheWholeRecording_data();
    void figuresOfTheWholeRecording();
    void fromAndToSelectElapsedSeconds();
    void allanDeviationLines();
    void textForm();
    void unreadableFilesFailWithTheirLine_data();
    void unreadableFilesFailWithTheirLine();
    void help();
    void manualHasTheCommand();

private:
    // Stops the whole run through qFatal if the file cannot be opened or not every byte is
    // written.
    QString write(const QByteArray &bytes, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }
    // Puts "stats --json" before the arguments. A failing run only logs its standard error, and
    // unparsable output gives an empty object, so the comparisons that follow are what fail.
    QJsonObject statsJson(const QStringList &arguments)
    {
        const Finished done = runCli(QStringList { "stats", "--json" } + arguments, m_dir.path());
        if (done.exitCode != 0)
            qWarning("stats failed: %s", done.err.constData());
        return QJsonDocument::fromJson(done.out).object();
    }

    QTemporaryDir m_dir;
};

void TestCliStats::figuresOfTheWholeRecording_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << QStringLiteral("run.csv");
    QTest::newRow("txt") << QStringLiteral("run.txt");
}

void TestCliStats::figuresOfTheWholeRecording()
{
    QFETCH(QString, name);
    // Counts 1000, 1010, 990, 1020, 980 shown less a zero offset of 960.
    const QList<qint64> counts { 1000, 1010, 990, 1020, 980 };
    // The extension picks the format: run.csv is written as CSV with a header, run.txt as text.
    const DataFormat format
        = name.endsWith(QLatin1String(".csv")) ? DataFormat::Csv : DataFormat::Text;
    const QJsonObject figures = statsJson({ write(recording(counts, 960, format), name) });
    // Exactly eight figures: readings, span_s, mean, sd, se, min, max and variance_over_mean; adev
    // appears only with --adev.
    QCOMPARE(figures.keys().size(), 8);
    QCOMPARE(figures[QStringLiteral("readings")].toInt(), 5);
    QCOMPARE(figures[QStringLiteral("span_s")].toDouble(), 0.4);
    // The zeroed values are 40, 50, 30, 60 and 20, so the mean is 200 / 5 = 40.
    QCOMPARE(figures[QStringLiteral("mean")].toDouble(), 40.0);
    // Squares of the deviations: 0 + 100 + 100 + 400 + 400 = 1000 over 4.
    QCOMPARE(figures[QStringLiteral("sd")].toDouble(), std::sqrt(250.0));
    // The standard error is sd / √5, about 15.81 / 2.236 ≈ 7.07.
    QCOMPARE(figures[QStringLiteral("se")].toDouble(), std::sqrt(250.0) / std::sqrt(5.0));
    // min is 980 − 960 = 20 and max is 1020 − 960 = 60, both on the zeroed values.
    QCOMPARE(figures[QStringLiteral("min")].toInt(), 20);
    QCOMPARE(figures[QStringLiteral("max")].toInt(), 60);
    // Absolute counts: the detector's 1000 on average plus its baseline of 40.
    QCOMPARE(figures[QStringLiteral("variance_over_mean")].toDouble(), 250.0 / 1040.0);
}

void TestCliStats::fromAndToSelectElapsedSeconds()
{
    // The readings 5 to 10 stand at 0.1 s to 0.6 s after the baseline row.
    const QString path = write(recording({ 5, 6, 7, 8, 9, 10 }, 0, DataFormat::Csv), "part.csv");
    // The window from 0.2 s to 0.45 s keeps the readings at 0.2, 0.3 and 0.4 s, which are the
    // counts 6, 7 and 8.
    const QJsonObject figures = statsJson({ path, "--from", "0.2", "--to", "0.45" });
    QCOMPARE(figures[QStringLiteral("readings")].toInt(), 3);
    QCOMPARE(figures[QStringLiteral("min")].toInt(), 6);
    QCOMPARE(figures[QStringLiteral("max")].toInt(), 8);
    // A start at 5 s is past the last reading at 0.6 s. No readings remain, and the mean comes out
    // as JSON null rather than a number.
    const QJsonObject none = statsJson({ path, "--from", "5" });
    QCOMPARE(none[QStringLiteral("readings")].toInt(), 0);
    QVERIFY(none[QStringLiteral("mean")].isNull());
}

void TestCliStats::allanDeviationLines()
{
    QList<qint64> counts;
    // 64 counts that vary without a trend, each between 1000 and 1022.
    for (int i = 0; i < 64; ++i)
        counts << 1000 + (i * 37) % 23;
    const QString path = write(recording(counts, 0, DataFormat::Csv), "adev.csv");
    const QJsonObject figures = statsJson({ path, "--adev" });
    const QJsonArray points = figures[QStringLiteral("adev")].toArray();
    QCOMPARE(points.size(), 5); // m = 1 … 16: four averages of 16 remain
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QJsonObject point = points[i].toObject();
        // QJsonObject lists its keys sorted, so this pins the exact set of five per point.
        QCOMPARE(point.keys(), (QStringList { "adev", "hi", "lo", "m", "tau_s" }));
        const int m = 1 << i;
        QCOMPARE(point[QStringLiteral("m")].toInt(), m);
        // tau is m times the 0.1 s spacing of the readings.
        QCOMPARE(point[QStringLiteral("tau_s")].toDouble(), 0.1 * m);
        // lo and hi must bracket the deviation strictly.
        QVERIFY(point[QStringLiteral("lo")].toDouble() < point[QStringLiteral("adev")].toDouble());
        QVERIFY(point[QStringLiteral("adev")].toDouble() < point[QStringLiteral("hi")].toDouble());
    }
    // At m = 1, half the mean square of the differences of neighbours.
    double squares = 0.0;
    for (qsizetype i = 1; i < counts.size(); ++i)
        squares += double((counts[i] - counts[i - 1]) * (counts[i] - counts[i - 1]));
    const double adev = points[0].toObject()[QStringLiteral("adev")].toDouble();
    // 64 readings give 63 neighbour differences. The tolerance is relative to the value.
    QVERIFY(std::abs(adev - std::sqrt(squares / (2.0 * 63.0))) < 1e-12 * adev);
    // Without --adev the JSON carries no adev key at all.
    QVERIFY(!statsJson({ path }).contains(QStringLiteral("adev")));
}

void TestCliStats::textForm()
{
    // The same data as figuresOfTheWholeRecording, so the text form must show mean 40.00, sd √250
    // ≈ 15.81 and 250 / 1040 ≈ 0.2404 to three places.
    const QString path
        = write(recording({ 1000, 1010, 990, 1020, 980 }, 960, DataFormat::Csv), "t.csv");
    const Finished done = runCli({ "stats", path, "--adev" }, m_dir.path());
    QCOMPARE(done.exitCode, 0);
    const QList<QByteArray> lines = done.out.split('\n');
    // In the text form each name is padded to a column of 20 characters before its value.
    QCOMPARE(lines[0], QByteArray("readings            5"));
    QCOMPARE(lines[2], QByteArray("mean                40.00"));
    QCOMPARE(lines[3], QByteArray("sd                  15.81"));
    QCOMPARE(lines[7], QByteArray("variance_over_mean  0.240"));
    // The Allan points follow as a tab-separated table with a header row.
    QCOMPARE(lines[9], QByteArray("tau_s\tm\tadev\tlo\thi"));
    // The first point has tau 0.1 s and m = 1.
    QVERIFY(lines[10].startsWith("0.1\t1\t"));
}

void TestCliStats::unreadableFilesFailWithTheirLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QByteArray good = recording({ 1, 2, 3 }, 0, DataFormat::Csv);
    QTest::newRow("torn last row")
        << good + good.split('\n')[3].left(20) << "bad.csv, line 6: a last row cut short";
    QTest::newRow("row of text") << good + "lamp warm\r\n" + good.split('\n')[3]
            + '\n' << "bad.csv, line 6: only 1 of the 6 fields of a row: \u201clamp warm\u201d";
    QTest::newRow("empty file") << QByteArray() << "bad.csv is empty: no recording.";
    QTest::newRow("another kind") << QByteArray("<html>\n") << "bad.csv, line 1: not a recording";
}

void TestCliStats::unreadableFilesFailWithTheirLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const Finished done = runCli({ "stats", write(bytes, "bad.csv") }, m_dir.path());
    QCOMPARE(done.exitCode, 1);
    QVERIFY(done.out.isEmpty());
    QVERIFY2(done.err.startsWith(("velmora-cli: " + message).toUtf8()), done.err.constData());
    // A path that does not exist also exits with 1, and the message names the file.
    const Finished missing = runCli({ "stats", m_dir.filePath("none.csv") }, m_dir.path());
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains("none.csv"));
}

void TestCliStats::help()
{
    const Finished done = runCli({ "stats", "--help" }, m_dir.path());
    QCOMPARE(done.exitCode, 0);
    QVERIFY(done.out.startsWith("Usage: velmora-cli stats [options] <file>"));
    for (const char *option : { "--from", "--to", "--adev", "--json" })
        QVERIFY2(done.out.contains(option), option);
    // Argument errors exit with 2: a missing file, --from later than --to, and an option stats
    // does not take. a.csv does not exist, so 2 rather than 1 shows the arguments are rejected
    // before any file is read.
    QCOMPARE(runCli({ "stats" }, m_dir.path()).exitCode, 2);
    QCOMPARE(runCli({ "stats", "a.csv", "--from", "2", "--to", "1" }, m_dir.path()).exitCode, 2);
    QCOMPARE(runCli({ "stats", "a.csv", "--port", "/dev/ttyACM0" }, m_dir.path()).exitCode, 2);
}

void TestCliStats::manualHasTheCommand()
{
    // The manual is gzip-compressed troff. It must hold a stats subsection with the options in
    // their escaped form.
    QProcess gunzip;
    gunzip.start(QStringLiteral("gzip"),
        { QStringLiteral("-dc"), qEnvironmentVariable("VELMORA_CLI_MANUAL") });
    QVERIFY(gunzip.waitForFinished(30000));
    QCOMPARE(gunzip.exitCode(), 0);
    const QString page = QString::fromUtf8(gunzip.readAllStandardOutput());
    QVERIFY(page.contains(QStringLiteral(".SS stats\n")));
    for (const char *text :
        { "\\-\\-adev", "\\-\\-from", ".BR variance_over_mean", ".B tau_s m adev lo hi" })
        QVERIFY2(page.contains(QLatin1String(text)), text);
}

QTEST_GUILESS_MAIN(TestCliStats)
#include "tst_clistats.moc"
