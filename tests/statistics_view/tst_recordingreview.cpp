/*
 * Writes recordings into a temporary directory and opens them through RecordingOpener, which reads
 * them on the thread pool behind a progress dialog; the tests then check the
 * RecordingReviewPresenter window that shows them. The open helper first waits for the opener's
 * opened signal, then builds the window from the shared ReviewedRecording and waits for its first
 * figures_shown; it returns null if either wait runs out. The tests compare the review's panel and
 * plots with a LiveConsole fed the same counts. They also check that unparsable rows are reported
 * with their line numbers, that event rows become markers whose labels neither overlap nor go
 * missing, that files which are not recordings fail, and that cancelling emits nothing.
 */
#include "LiveConsole.h"
#include "MarkerLabelLayout.h"
#include "MarkerLine.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "outputs/ReadingRow.h"
#include "presenters/RecordingOpener.h"
#include "presenters/RecordingReviewPresenter.h"
#include "views/RecordingWindow.h"
#include "views/console_views/AllanDeviationPlot.h"
#include "views/console_views/CountHistogramPlot.h"
#include "views/console_views/CountingStatisticsView.h"
#include "views/console_views/StatisticsPanel.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <qcustomplot.h>

#include <random>

namespace {

// Each wait returns as soon as its signal arrives; one minute is only the ceiling before a test
// fails.
constexpr int PATIENCE_MS = 60000;
// Besides starting hand-made files, its length is used to cut the header off a second recording
// before that recording's rows are appended.
const QByteArray HEADER = "time,elapsed_s,raw_count,count,temperature_c,event\r\n";
// Every hand-made row uses this same time column, so the rows differ only in their elapsed
// seconds.
const QByteArray TIME = "2026-12-16T14:03:07.125+01:00";

std::vector<qint32> poissonCounts(qsizetype count, double mean, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::poisson_distribution<qint32> law(mean);
    std::vector<qint32> counts(static_cast<size_t>(count));
    for (qint32 &value : counts)
        value = law(engine);
    return counts;
}

// A recording as the console writes it: readings `step_ms` apart from elapsed 0.
QByteArray recordingOf(const std::vector<qint32> &counts, qint64 step_ms)
{
    QByteArray bytes;
    ReadingRow::appendHeader(bytes);
    // The steady_clock origin is arbitrary; ReadingRow::of is given the same start, so the first
    // reading is at elapsed 0 and reading i at i times step_ms.
    const auto start = std::chrono::steady_clock::time_point {} + std::chrono::hours(1);
    for (size_t i = 0; i < counts.size(); ++i) {
        // seq counts from 1, and count and zeroed carry the same value.
        const Reading reading { .seq = qint64(i) + 1,
            .count = counts[i],
            .zeroed = counts[i],
            .temperature = 24.0,
            .time = { start + std::chrono::milliseconds(step_ms * qint64(i)), 0 } };
        ReadingRow::of(reading, start).appendLine(bytes, DataFormat::Csv);
    }
    return bytes;
}

} // namespace

// A recording opened for review: read on the pool with a progress dialog, shown with the
// live console's figures.
class TestRecordingReview : public StrictTest
{
    Q_OBJECT

private slots:
    // Every test writes into m_dir, so a directory that could not be made stops the run here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void sameFiguresAsTheLivePanel();
    void rowsThatDoNotParseAreShownWithTheirLine();
    void eventRowsAreMarkerLines();
    void markerLabelsStayReadable_data();
    void markerLabelsStayReadable();
    void refusesWhatIsNoRecording_data();
    void refusesWhatIsNoRecording();
    void cancelLeavesNothingOpen();

private:
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("r.csv"));
    // Opens the file as the console does and waits for its window and its figures.
    QPointer<RecordingWindow> open(const QString &path);

    QTemporaryDir m_dir;
    // Used as the parent of each RecordingOpener.
    QWidget m_parent;
};

QString TestRecordingReview::write(const QByteArray &bytes, const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A failed open or a short write would leave a file other than the one the test means, so the
    // whole run stops rather than testing the wrong bytes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    return path;
}

QPointer<RecordingWindow> TestRecordingReview::open(const QString &path)
{
    RecordingOpener opener(&m_parent);
    QSignalSpy opened(&opener, &RecordingOpener::opened);
    opener.open(path);
    // Returning null lets the caller's QVERIFY(review) report the failure, since QVERIFY can only
    // be used in a function that returns void.
    if (!opened.wait(PATIENCE_MS))
        return nullptr;
    // The opened signal's first argument carries the recording as a shared pointer inside a
    // QVariant.
    auto reviewed = opened.first().first().value<std::shared_ptr<const ReviewedRecording>>();
    QPointer<RecordingWindow> window = RecordingReviewPresenter::show(reviewed);
    // The presenter is a child of the window, so findChild reaches it.
    auto *presenter = window->findChild<RecordingReviewPresenter *>();
    QSignalSpy shown(presenter, &RecordingReviewPresenter::figures_shown);
    if (!shown.wait(PATIENCE_MS))
        return nullptr;
    return window;
}

void TestRecordingReview::sameFiguresAsTheLivePanel()
{
    const std::vector<qint32> counts = poissonCounts(3000, 700.0, 5);
    LiveConsole live;
    live.append(counts);
    live.statistics.setMeasuring(true);
    live.draw();
    QVERIFY(live.openAndWait());

    // Rows 250 ms apart match LiveConsole's default step, so the review and the live console see
    // the same times.
    QPointer<RecordingWindow> review = open(write(recordingOf(counts, 250)));
    QVERIFY(review);
    auto *presenter = review->findChild<RecordingReviewPresenter *>();
    QCOMPARE(presenter->covered()->size(), qsizetype(3000));
    // Compared name by name, so the review's panel lines must match the live panel's in both names
    // and values.
    QCOMPARE(figuresByName(review->statistics_panel->lines()), live.figures());
    const CountingStatisticsView *mine = review->counting_view;
    const CountingStatisticsView *theirs = live.counting.view();
    QVERIFY(!mine->allan_plot->minimumText().isEmpty());
    QCOMPARE(mine->allan_plot->minimumText(), theirs->allan_plot->minimumText());
    QCOMPARE(mine->allan_plot->curve->dataCount(), theirs->allan_plot->curve->dataCount());
    for (int i = 0; i < mine->allan_plot->curve->dataCount(); ++i)
        QCOMPARE(mine->allan_plot->curve->data()->at(i)->value,
            theirs->allan_plot->curve->data()->at(i)->value);
    QCOMPARE(mine->histogram_plot->note(), theirs->histogram_plot->note());

    // A stretch dragged across either gives the same again.
    QSignalSpy shown(presenter, &RecordingReviewPresenter::figures_shown);
    QSignalSpy live_shown(&live.counting, &CountingStatisticsPresenter::figures_shown);
    // At 0.25 s per reading, 100.0 to 499.9 s covers readings 401 (at 100.00 s) to 2000 (at 499.75
    // s), 1600 in all, which is the same stretch that live.select(401, 2000) picks.
    emit review->plot->stretchSelected(100.0, 499.9);
    live.select(401, 2000);
    QVERIFY(shown.wait(PATIENCE_MS));
    // The live figures may already have arrived while the review's were being awaited, so a count
    // above zero is enough without waiting again.
    QVERIFY(live_shown.count() > 0 || live_shown.wait(PATIENCE_MS));
    QCOMPARE(presenter->covered()->size(), qsizetype(1600));
    QCOMPARE(figuresByName(review->statistics_panel->lines()), live.figures());
    QCOMPARE(mine->allan_plot->minimumText(), theirs->allan_plot->minimumText());
    QCOMPARE(mine->histogram_plot->note(), theirs->histogram_plot->note());
    QVERIFY(review->statistics_panel->scope().startsWith(QStringLiteral("Selection: 100.000 s")));
    review->close();
}

void TestRecordingReview::rowsThatDoNotParseAreShownWithTheirLine()
{
    QByteArray bytes = recordingOf(poissonCounts(200, 50.0, 6), 100);
    bytes += TIME + ",20.000,12,zwölf,24.00,\r\n";
    bytes += recordingOf(poissonCounts(10, 50.0, 7), 100).mid(HEADER.size());
    bytes += TIME + ",30.0";
    QPointer<RecordingWindow> review = open(write(bytes));
    QVERIFY(review);
    const QString problems = review->problems_label->text();
    QVERIFY(!review->problems_label->isHidden());
    QVERIFY2(problems.contains(QStringLiteral("line 202: ")), qPrintable(problems));
    QVERIFY2(problems.contains(QStringLiteral("zwölf")), qPrintable(problems));
    QVERIFY2(problems.contains(QStringLiteral("line 213: ")), qPrintable(problems));
    // The summary begins with the count of bad rows, here both of them.
    QVERIFY(problems.startsWith(QStringLiteral("2 rows")));
    review->close();
}

void TestRecordingReview::eventRowsAreMarkerLines()
{
    // The two rows with empty count columns, a baseline and a marker, both become markers; only
    // the four rows that have counts are readings.
    const QByteArray bytes = HEADER + TIME + ",0.000,,,,baseline 250\r\n" + TIME
        + ",0.100,1000,1000,23.50,\r\n" + TIME + ",0.150,,,,marker 1: lamp on\r\n" + TIME
        + ",0.200,1010,1010,23.50,\r\n" + TIME + ",0.300,990,990,23.50,\r\n" + TIME
        + ",0.400,1003,1003,23.50,\r\n";
    QPointer<RecordingWindow> review = open(write(bytes));
    QVERIFY(review);
    auto *presenter = review->findChild<RecordingReviewPresenter *>();
    QCOMPARE(presenter->markerCount(), qsizetype(2));
    QVERIFY(review->problems_label->isHidden());
    // The baseline is known: variance over mean is given on absolute counts.
    const QMap<QString, QString> figures = figuresByName(review->statistics_panel->lines());
    QCOMPARE(figures.value(QStringLiteral("Readings")), QStringLiteral("4"));
    // Only the first character is checked, and it must be a digit, so a figure is given.
    QVERIFY(figures.value(QStringLiteral("Variance / mean")).front().isDigit());
    QVERIFY(review->counting_view->histogram_plot->note().contains(
        QStringLiteral("Variance / mean of the absolute counts")));
    review->close();
}

void TestRecordingReview::markerLabelsStayReadable_data()
{
    QTest::addColumn<QList<double>>("moments");
    QTest::newRow("two at one moment") << QList<double> { 0.5, 0.5 };
    QTest::newRow("three close together") << QList<double> { 0.5, 0.502, 0.505 };
    // MAX_ROWS + 3 markers at one moment are more than the label rows can hold, so some labels
    // must be left out and counted by the labels that are shown.
    QTest::newRow("more at one moment than rows")
        << QList<double>(MarkerLabelLayout::MAX_ROWS + 3, 0.5);
}

void TestRecordingReview::markerLabelsStayReadable()
{
    QFETCH(QList<double>, moments);
    QByteArray bytes = HEADER;
    qsizetype next = 0;
    // There are eleven readings at 0.0 to 1.0 s; before each one, the markers earlier than its
    // time are written, so the markers sit in time order among the readings.
    for (int reading = 0; reading <= 10; ++reading) {
        const double at = reading / 10.0;
        for (; next < moments.size() && moments[next] < at; ++next)
            bytes += TIME + ',' + QByteArray::number(moments[next], 'f', 3) + ",,,,marker "
                + QByteArray::number(next + 1) + ": lamp on\r\n";
        bytes += TIME + ',' + QByteArray::number(at, 'f', 3) + ",1000,1000,23.50,\r\n";
    }
    QPointer<RecordingWindow> review = open(write(bytes));
    QVERIFY(review);
    auto *presenter = review->findChild<RecordingReviewPresenter *>();
    QCOMPARE(presenter->markerCount(), moments.size());

    // Where each label shown is drawn, as its own item lays it out.
    QList<QRectF> drawn;
    qsizetype counted = 0;
    for (qsizetype i = 0; i < presenter->markerCount(); ++i) {
        const MarkerLine &marker = presenter->marker(i);
        if (!marker.isLabelShown())
            continue;
        QVERIFY(marker.text()->text().startsWith(marker.label()));
        drawn << QRectF(
            marker.text()->topLeft->pixelPosition(), marker.text()->bottomRight->pixelPosition());
        // A shown label counts itself and the labels it stands for, so the total equals the number
        // of markers only if every hidden label is taken by some shown one.
        counted += 1 + marker.labelStandsFor();
    }
    // At least two labels must be shown, so the overlap check has a pair to compare.
    QVERIFY(drawn.size() >= 2);
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        // The rounded box of each label must lie inside the axis rect.
        QVERIFY(review->plot->axisRect()->rect().contains(drawn[i].toRect()));
        for (qsizetype j = i + 1; j < drawn.size(); ++j)
            QVERIFY2(!drawn[i].intersects(drawn[j]),
                qPrintable(QStringLiteral("labels %1 and %2 overlap").arg(i).arg(j)));
    }
    // A label left out is counted by one that is shown.
    QCOMPARE(counted, moments.size());
    review->close();
}

void TestRecordingReview::refusesWhatIsNoRecording_data()
{
    // The rows are an empty file, plain prose, and 16 bytes that are not text.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("prose") << QByteArray("Dear lab,\nthe lamp is broken.\n");
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
}

void TestRecordingReview::refusesWhatIsNoRecording()
{
    QFETCH(QByteArray, bytes);
    RecordingOpener opener(&m_parent);
    QSignalSpy opened(&opener, &RecordingOpener::opened);
    QSignalSpy failed(&opener, &RecordingOpener::failed);
    const QString path = write(bytes, QStringLiteral("other.csv"));
    opener.open(path);
    QVERIFY(failed.wait(PATIENCE_MS));
    QCOMPARE(opened.count(), 0);
    // failed carries the path first and a non-empty reason second.
    QCOMPARE(failed.first().at(0).toString(), path);
    QVERIFY(!failed.first().at(1).toString().isEmpty());
    QVERIFY(opener.progressDialog()->isHidden());

    // A path with no file behind it fails through the same signal.
    opener.open(m_dir.filePath(QStringLiteral("missing.csv")));
    QVERIFY(failed.wait(PATIENCE_MS));
    QVERIFY(!failed.last().at(1).toString().isEmpty());
}

void TestRecordingReview::cancelLeavesNothingOpen()
{
    // 200000 rows 1 ms apart give a file big enough that reading is still under way when cancel is
    // clicked.
    const QString path
        = write(recordingOf(poissonCounts(200000, 50.0, 8), 1), QStringLiteral("big.csv"));
    RecordingOpener opener(&m_parent);
    QSignalSpy opened(&opener, &RecordingOpener::opened);
    QSignalSpy failed(&opener, &RecordingOpener::failed);
    opener.open(path);
    // open() shows the progress dialog before it returns.
    QVERIFY(opener.progressDialog()->isVisible());
    QPushButton *cancel = opener.progressDialog()->findChild<QPushButton *>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The click ends the opening at once, even though the pool's read may still be running.
    QVERIFY(!opener.isOpening());
    QVERIFY(opener.progressDialog()->isHidden());
    // Waiting for the pool and then processing events lets any queued result of the cancelled read
    // be delivered; neither signal may come of it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(opened.count(), 0);
    QCOMPARE(failed.count(), 0);
}

QTEST_MAIN(TestRecordingReview)
#include "tst_recordingreview.moc"
