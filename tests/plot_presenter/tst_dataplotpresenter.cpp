/*
 * Tests DataPlotPresenter, which takes counts one at a time through updatePlot into a SignalBuffer
 * ring of data_length readings, draws them on a DataPlotWidget's curve and reacts to the controls
 * and view bar. Console builds both views with the presenter on them; a test feeds counts, then
 * either calls plotData to draw at once or waits for the redraw the presenter schedules, and
 * checks the buffer, the curve points and the axis ranges. Tests that involve time swap the
 * presenter's clock for Console::now, so arrival times are exact. QSettings is cleared before each
 * test, and each modal dialog is answered by a ModalDialogAnswer created before the click that
 * opens it.
 */
#include "BoundedSpinBox.h"
#include "CheckableControlButton.h"
#include "InfiniteLine.h"
#include "LogCapture.h"
#include "ModalDialogAnswer.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "presenters/DataPlotPresenter.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotViewBar.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>
#include <optional>

namespace {

// The two views and the presenter on them, as the console tab would hold them.
struct Console
{
    // Given a size and shown, so the plot has real pixels for grabs and frame drawing.
    Console()
    {
        plot.resize(700, 450);
        plot.show();
    }

    // plotData draws at once instead of waiting for the redraw that updatePlot alone only
    // schedules.
    void append(std::initializer_list<qint64> counts)
    {
        for (const qint64 count : counts)
            presenter.updatePlot(count);
        presenter.plotData();
    }

    // Copies the ring from oldest (index 0) to newest.
    QList<qint64> buffer() const
    {
        QList<qint64> values;
        for (qsizetype index = 0; index < presenter.signal_data().size(); ++index)
            values << presenter.signal_data().at(index);
        return values;
    }

    // Reads the points actually handed to the curve; in reading mode the first x is 1.
    QList<QPointF> curve() const
    {
        QList<QPointF> points;
        for (const QCPGraphData &point : *plot.data_curve->data())
            points << QPointF(point.key, point.value);
        return points;
    }

    // setValue does not emit editingFinished, so it is emitted by hand, as when the user finishes
    // typing.
    void setLength(int length)
    {
        controls.data_points_box->setValue(length);
        emit controls.data_points_box->editingFinished();
    }

    // Each count arrives the given milliseconds after the previous one (the first at 0).
    void appendTimed(std::initializer_list<std::pair<qint64, qint64>> steps_and_counts)
    {
        // now is advanced before each reading, so a presenter using this clock stamps the reading
        // with the new time; a step of 0 gives two readings the same time.
        for (const auto &[step, count] : steps_and_counts) {
            now += step;
            presenter.updatePlot(count);
        }
        presenter.plotData();
    }

    // Switches the x axis from reading numbers to arrival times.
    void showTime() { plot.view_bar->x_axis_box->setCurrentIndex(PlotViewBar::TIME_ENTRY); }

    QCPRange xRange() const { return plot.signal_plot->xAxis->range(); }

    PlotControlWidget controls;
    DataPlotWidget plot;
    // Declared after both views, so they already exist when the presenter is built from their
    // addresses, and they are destroyed after it.
    DataPlotPresenter presenter { &controls, &plot };
    // Times are reported from the first reading, so this start value never appears in any expected
    // result.
    qint64 now = 1'000'000;
};

// Gives consecutive x values from firstX, as the reading axis uses.
QList<QPointF> pointsFrom(qint64 firstX, std::initializer_list<qint64> values)
{
    QList<QPointF> points;
    qint64 x = firstX;
    for (const qint64 value : values)
        points << QPointF(double(x++), double(value));
    return points;
}

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of aborting the test.
QByteArray fileContents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestDataPlotPresenter : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startsEmptyWithDefaults();
    void lengthTenKeepsNewestAtOneToTen();
    void shrinkingKeepsNewestGrowingLosesNone();
    void readingsAreDrawnOncePerFrame();
    void framesPaintTheCurveAheadAsItIsDrawn_data();
    void framesPaintTheCurveAheadAsItIsDrawn();
    void readingsKeepTheTimeTheyArrived();
    void countBeyondThePlotIsReportedNotPlotted();
    void zeroButtonOnEmptyPlotSpringsBack();
    void zeroingShiftsAndRestores();
    void setZeroStateTogglesButton();
    void clearAnsweredNo();
    void clearAnsweredYesWhileZeroed();
    void crosshair_data();
    void crosshair();
    void crosshairWithEmptyBuffer();
    void gridButtonSwitchesGrid();
    void saveWithEmptyBufferOpensNoDialog();
    void cancelledSaveChangesNothing();
    void saveWritesCountsAndReports();
    void saveToUnwritableFolderReportsAndMovesThere();
    void saveWithOtherSuffixSaysWhatToType();
    void saveTakesTheSuffixOfTheFilter();
    void readPlotConfig_data();
    void readPlotConfig();
    void writePlotConfigStoresLengthAndFolder();
    void coloursComeFromStore();
    void badStoredColourFallsBack_data();
    void badStoredColourFallsBack();
    void setNewColoursReloadsAndApplies();
    void timeAxisPlotsReadingsAtTheirTimes();
    void timeCrosshair_data();
    void timeCrosshair();
    void xAxisChoiceIsStored_data();
    void xAxisChoiceIsStored();
    void pausedViewKeepsItsReadingsInPlace_data();
    void pausedViewKeepsItsReadingsInPlace();
    void viewAllEndsAPause();
    void pausedReadingsFollowTheZeroAndLeaveWithAClear();
    void saveWithTime_data();
    void saveWithTime();
    void pausedSaveHoldsThePausedReadings();
};

void TestDataPlotPresenter::initTestCase()
{
    // Makes QStandardPaths report its test locations, away from the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestDataPlotPresenter::init()
{
    StrictTest::init();
    // Cleared before each test, so stored lengths, folders and colours cannot carry over.
    QSettings().clear();
}

void TestDataPlotPresenter::startsEmptyWithDefaults()
{
    const Console console;

    QVERIFY(console.presenter.signal_data().isEmpty());
    // Defaults: a ring of 1000, dark theme, the home folder for saves and no zero offset; the
    // presenter uses the widget's own plot and curve.
    QCOMPARE(console.presenter.signal_data().capacity(), 1000);
    QCOMPARE(console.presenter.data_length(), 1000);
    QCOMPARE(console.presenter.theme(), QStringLiteral("dark"));
    QCOMPARE(console.presenter.save_dir(), QDir::homePath());
    QCOMPARE(console.presenter.zero(), 0);
    QCOMPARE(console.presenter.signal_plot, console.plot.signal_plot);
    QCOMPARE(console.presenter.data_curve, console.plot.data_curve);
}

void TestDataPlotPresenter::lengthTenKeepsNewestAtOneToTen()
{
    Console console;
    console.setLength(10);

    // With a ring of ten, counts 1 to 15 push out 1 to 5: the newest ten sit at x 1 to 10 and the
    // y range runs exactly from their minimum to their maximum, with no margin.
    for (qint64 count = 1; count <= 15; ++count)
        console.presenter.updatePlot(count);
    console.presenter.plotData();

    QCOMPARE(console.buffer(), QList<qint64>({ 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    QCOMPARE(console.curve(), pointsFrom(1, { 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    QCOMPARE(console.plot.signal_plot->xAxis->range(), QCPRange(1, 10));
    QCOMPARE(console.plot.signal_plot->yAxis->range(), QCPRange(6, 15));
}

void TestDataPlotPresenter::shrinkingKeepsNewestGrowingLosesNone()
{
    Console console;
    for (qint64 count = 0; count < 1000; ++count)
        console.presenter.updatePlot(count);
    // The box's line edit is selected so the typed "5" replaces the current value.
    QLineEdit *edit = console.controls.data_points_box->findChild<QLineEdit *>();
    edit->selectAll();

    QTest::keyClicks(console.controls.data_points_box, QStringLiteral("5"));
    QTest::keyClick(console.controls.data_points_box, Qt::Key_Return);

    // Typing 5 gives a length of 10, as the box's minimum clamps it (see the "5 gives 10" row of
    // readPlotConfig), and the newest ten of 0 to 999 are kept.
    QCOMPARE(console.presenter.data_length(), 10);
    QCOMPARE(console.buffer(), QList<qint64>({ 990, 991, 992, 993, 994, 995, 996, 997, 998, 999 }));

    // Growing the ring keeps every reading already held, oldest first.
    console.setLength(5000);
    QCOMPARE(console.presenter.signal_data().capacity(), 5000);
    QCOMPARE(console.buffer().size(), 10);
    QCOMPARE(console.buffer().first(), 990);
}

void TestDataPlotPresenter::readingsAreDrawnOncePerFrame()
{
    Console console;
    QSignalSpy replots(console.plot.signal_plot, &QCustomPlot::afterReplot);

    // 5000 readings without plotData: none is drawn at once, and a redraw is left pending.
    for (qint64 count = 0; count < 5000; ++count)
        console.presenter.updatePlot(count % 97);

    QCOMPARE(replots.count(), 0);
    QVERIFY(console.presenter.isRedrawPending());
    // Within five seconds the scheduled redraw fills the curve and clears the pending flag in at
    // most four replots, however many readings arrived.
    QTRY_VERIFY_WITH_TIMEOUT(!console.plot.data_curve->data()->isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!console.presenter.isRedrawPending(), 5000);
    QVERIFY2(replots.count() <= 4, qPrintable(QString::number(replots.count())));
    // The default ring keeps readings 4000 to 4999, and count % 97 over 1000 consecutive values
    // covers 0 to 96.
    QCOMPARE(console.plot.signal_plot->xAxis->range(), QCPRange(1, 1000));
    QCOMPARE(console.plot.signal_plot->yAxis->range(), QCPRange(0, 96));
}

void TestDataPlotPresenter::framesPaintTheCurveAheadAsItIsDrawn_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("readings");
    QTest::addColumn<bool>("time_axis");
    QTest::addColumn<bool>("painted_ahead");
    // A noisy line of few points per pixel column is mostly slanting strokes, worth
    // painting ahead; a dense one is mostly bars, drawn on the spot.
    QTest::newRow("fewer readings than columns") << 1000 << 400 << false << true;
    // Each row gives the ring length, the number of readings and the axis, and whether painting
    // ahead should happen at all.
    QTest::newRow("time axis, fewer readings than columns") << 1000 << 500 << true << true;
    QTest::newRow("a full ring, many per column") << 20000 << 50000 << false << false;
    QTest::newRow("time axis, many per column") << 20000 << 50000 << true << false;
}

void TestDataPlotPresenter::framesPaintTheCurveAheadAsItIsDrawn()
{
    QFETCH(int, length);
    QFETCH(int, readings);
    QFETCH(bool, time_axis);
    QFETCH(bool, painted_ahead);
    // A fixed seed gives the same gaps (1 to 3 ms) and counts (below 100000) on every run and in
    // both consoles below.
    QRandomGenerator random(5);
    QList<std::pair<qint64, qint64>> steps_and_counts;
    for (int reading = 0; reading < readings; ++reading)
        steps_and_counts.append({ random.bounded(1, 4), random.bounded(100000) });
    // Both consoles get the same clock, length and axis, so their pictures can be compared pixel
    // by pixel.
    const auto setUp = [&](Console &console) {
        console.presenter.setClock([&console] { return console.now; });
        console.setLength(length);
        if (time_axis)
            console.showTime();
    };
    // Feeds the readings in the half-open range [from, to), advancing the clock before each one.
    const auto feed = [&](Console &console, qsizetype from, qsizetype to) {
        for (qsizetype reading = from; reading < to; ++reading) {
            console.now += steps_and_counts[reading].first;
            console.presenter.updatePlot(steps_and_counts[reading].second);
        }
    };

    // The readings in two parts, each redrawn by a frame: the first frame learns
    // where the curve goes and what it is like, so that the next can paint it ahead.
    Console framed;
    setUp(framed);
    bool drewAhead = false;
    // OR-ed across replots, so one replot that paints ahead is enough, whatever later replots
    // report.
    connect(framed.plot.signal_plot, &QCustomPlot::afterReplot, this,
        [&] { drewAhead = drewAhead || framed.plot.data_curve->drewAhead(); });
    // Both the presenter's pending redraw and the curve's rendering must be finished before the
    // next part is fed or pictures are grabbed.
    const auto settled = [&framed] {
        return !framed.presenter.isRedrawPending() && !framed.plot.data_curve->isRendering();
    };
    feed(framed, 0, readings / 2);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    // The first frame never paints ahead, since nothing has been learnt yet.
    QVERIFY(!drewAhead);
    feed(framed, readings / 2, readings);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    QCOMPARE(drewAhead, painted_ahead);

    // The same readings at the same times, drawn on the spot.
    Console drawn;
    setUp(drawn);
    // The same readings fed in one go and drawn at once with plotData, so the curve is never
    // painted ahead.
    feed(drawn, 0, readings);
    drawn.presenter.plotData();
    QVERIFY(!drawn.plot.data_curve->drewAhead());

    QCOMPARE(framed.plot.signal_plot->xAxis->range(), drawn.plot.signal_plot->xAxis->range());
    QCOMPARE(framed.plot.signal_plot->yAxis->range(), drawn.plot.signal_plot->yAxis->range());
    const QImage seen = framed.plot.signal_plot->grab().toImage();
    // Painting ahead must give exactly the picture that drawing on the spot gives.
    QCOMPARE(seen, drawn.plot.signal_plot->grab().toImage());
    // The curve is in the picture: it differs from an empty plot's.
    drawn.presenter.resetPlot();
    drawn.presenter.plotData();
    QVERIFY(seen != drawn.plot.signal_plot->grab().toImage());
}

void TestDataPlotPresenter::readingsKeepTheTimeTheyArrived()
{
    Console console;
    qint64 now = 5'000'000;
    console.presenter.setClock([&now] { return now; });
    QList<qint64> arrivals;
    for (qint64 count = 1; count <= 15; ++count) {
        // Gaps grow as count squared: the first reading arrives at 5,000,001 and the sixth at
        // 5,000,091.
        now += count * count;
        arrivals << now;
        console.presenter.updatePlot(count);
    }
    const SignalBuffer &buffer = console.presenter.signal_data();
    const auto times = [&buffer] {
        QList<qint64> found;
        for (qsizetype position = 0; position < buffer.size(); ++position)
            found << buffer.timeAt(position);
        return found;
    };
    QList<qint64> expected;
    // Only readings 6 to 15 remain after shortening; times count from the first reading ever, so
    // the sixth is at 91 - 1 = 90 ms, not 0.
    for (const qint64 arrival : arrivals.mid(5))
        expected << arrival - arrivals.first();

    // Shortened to the newest ten and zeroed, the readings keep their times, counted
    // from the first reading.
    console.setLength(10);
    // The zero subtracts 3 from each value (6 to 15 become 3 to 12) but leaves the times alone.
    console.presenter.setZero(3);
    QCOMPARE(console.buffer(), QList<qint64>({ 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    QCOMPARE(times(), expected);

    // After clearing, the clock starts again with the next reading.
    console.presenter.resetPlot();
    // After a clear the next reading is time 0, however long ago the previous reading was.
    now += 60'000;
    console.append({ 42 });
    QCOMPARE(times(), QList<qint64>({ 0 }));
}

void TestDataPlotPresenter::countBeyondThePlotIsReportedNotPlotted()
{
    Console console;
    console.append({ 7 });
    // One above the limit: it is reported with the exact warning text and not stored, so the
    // buffer keeps only the 7.
    const qint64 beyond = SignalBuffer::VALUE_LIMIT + 1;
    QTest::ignoreMessage(QtWarningMsg,
        qPrintable(QStringLiteral("Count %1 lies beyond the plot's range of %2; not plotted")
                       .arg(beyond)
                       .arg(SignalBuffer::VALUE_LIMIT)));

    console.append({ beyond });

    QCOMPARE(console.buffer(), QList<qint64>({ 7 }));
}

void TestDataPlotPresenter::zeroButtonOnEmptyPlotSpringsBack()
{
    Console console;
    QSignalSpy zero(&console.presenter, &DataPlotPresenter::zero_signal);

    // On an empty plot the zero button springs back unchecked and emits no zero_signal.
    console.controls.zero_button->click();

    QVERIFY(!console.controls.zero_button->isChecked());
    QCOMPARE(zero.count(), 0);
}

void TestDataPlotPresenter::zeroingShiftsAndRestores()
{
    Console console;
    console.append({ 100, 120 });
    QSignalSpy zero(&console.presenter, &DataPlotPresenter::zero_signal);

    console.controls.zero_button->click();
    QCOMPARE(zero.count(), 1);
    // zero_signal only reports the request; the values change only once setZero is called, here
    // with the newest count.
    QCOMPARE(zero.at(0).at(0).toBool(), true);

    console.presenter.setZero(120);
    // 100 and 120 less 120 give -20 and 0, and the buffer's minimum follows the shifted values.
    QCOMPARE(console.buffer(), QList<qint64>({ -20, 0 }));
    QCOMPARE(console.curve(), pointsFrom(1, { -20, 0 }));
    QCOMPARE(console.presenter.signal_data().minimum(), -20);

    console.controls.zero_button->click();
    QCOMPARE(zero.count(), 2);
    QCOMPARE(zero.at(1).at(0).toBool(), false);
    // resetZero restores the raw values, yet zero() still reports the last offset, and the
    // capacity is unchanged.
    console.presenter.resetZero();
    QCOMPARE(console.buffer(), QList<qint64>({ 100, 120 }));
    QCOMPARE(console.curve(), pointsFrom(1, { 100, 120 }));
    QCOMPARE(console.presenter.zero(), 120);
    QCOMPARE(console.presenter.signal_data().capacity(), 1000);
}

void TestDataPlotPresenter::setZeroStateTogglesButton()
{
    Console console;
    console.append({ 5 });
    QSignalSpy zero(&console.presenter, &DataPlotPresenter::zero_signal);

    console.presenter.setZeroState(true);
    // Setting the same state twice emits once: true, true, false gives two signals, not three.
    console.presenter.setZeroState(true);
    QVERIFY(console.controls.zero_button->isChecked());
    console.presenter.setZeroState(false);

    QVERIFY(!console.controls.zero_button->isChecked());
    QCOMPARE(zero.count(), 2);
    QCOMPARE(zero.at(0).at(0).toBool(), true);
    QCOMPARE(zero.at(1).at(0).toBool(), false);
}

void TestDataPlotPresenter::clearAnsweredNo()
{
    Console console;
    console.append({ 3, 4, 5 });
    QSignalSpy reset(&console.presenter, &DataPlotPresenter::reset_signal);
    // Armed before the click, since the question opens inside click() and must be answered there.
    const ModalDialogAnswer answer(ModalDialogAnswer::pressButton(QMessageBox::No));

    console.controls.clear_button->click();

    QVERIFY(answer.answered());
    // Declining leaves the buffer, the curve and reset_signal untouched.
    QCOMPARE(console.buffer(), QList<qint64>({ 3, 4, 5 }));
    QCOMPARE(console.curve(), pointsFrom(1, { 3, 4, 5 }));
    QCOMPARE(reset.count(), 0);
}

void TestDataPlotPresenter::clearAnsweredYesWhileZeroed()
{
    Console console;
    console.append({ 100, 120 });
    console.presenter.setZeroState(true);
    console.presenter.setZero(120);
    // Places the crosshair at x 2 (the 0 after zeroing) so it can be checked after the clear.
    console.presenter.getCursorPosition(QPointF(2, 0));
    QSignalSpy reset(&console.presenter, &DataPlotPresenter::reset_signal);
    QSignalSpy zero(&console.presenter, &DataPlotPresenter::zero_signal);
    const ModalDialogAnswer answer(ModalDialogAnswer::pressButton(QMessageBox::Yes));

    // A confirmed clear empties the ring at the same capacity and emits reset_signal once.
    console.controls.clear_button->click();

    QVERIFY(answer.answered());
    QVERIFY(console.presenter.signal_data().isEmpty());
    QCOMPARE(console.presenter.signal_data().capacity(), 1000);
    QVERIFY(console.plot.data_curve->data()->isEmpty());
    QCOMPARE(reset.count(), 1);
    // The zero button is unchecked without emitting zero_signal, and zero() keeps 120.
    QVERIFY(!console.controls.zero_button->isChecked());
    QCOMPARE(zero.count(), 0);
    QCOMPARE(console.presenter.zero(), 120);
    // The crosshair stays where it was.
    QCOMPARE(console.plot.v_line->pos(), 2.0);
    QCOMPARE(console.plot.h_line->pos(), 0.0);
}

void TestDataPlotPresenter::crosshair_data()
{
    QTest::addColumn<QPointF>("mouse");
    QTest::addColumn<double>("lineX");
    QTest::addColumn<double>("lineY");
    QTest::addColumn<int>("shown");

    // Over the data 10, 20, 30, 40, 50 at x = 1 to 5.
    QTest::newRow("rounds down onto data") << QPointF(1.4, 3) << 1.0 << 10.0 << 10;
    // x is rounded half to even to a reading number; on 1 to 5 the line snaps to that reading's
    // value, so 2.5 goes to 2 and shows 20.
    QTest::newRow("1.5 to even 2") << QPointF(1.5, 3) << 2.0 << 20.0 << 20;
    QTest::newRow("2.5 to even 2") << QPointF(2.5, 3) << 2.0 << 20.0 << 20;
    QTest::newRow("3.5 to even 4") << QPointF(3.5, 3) << 4.0 << 40.0 << 40;
    QTest::newRow("4.6 snaps to newest") << QPointF(4.6, -8) << 5.0 << 50.0 << 50;
    // Off the data the x is still rounded, but y stays at the mouse and the shown value drops its
    // fraction toward zero: 12.7 gives 12, -3.9 gives -3.
    QTest::newRow("0.4 left of data") << QPointF(0.4, 12.7) << 0.0 << 12.7 << 12;
    QTest::newRow("-0.5 to even 0") << QPointF(-0.5, 5.5) << 0.0 << 5.5 << 5;
    QTest::newRow("right of data, negative y") << QPointF(7.2, -3.9) << 7.0 << -3.9 << -3;
    QTest::newRow("5.5 to even 6, off the data") << QPointF(5.5, 1.99) << 6.0 << 1.99 << 1;
    // A y too large for an int shows as the largest int.
    QTest::newRow("y beyond the read-out")
        << QPointF(9, 1e12) << 9.0 << 1e12 << std::numeric_limits<int>::max();
}

void TestDataPlotPresenter::crosshair()
{
    QFETCH(QPointF, mouse);
    QFETCH(double, lineX);
    QFETCH(double, lineY);
    QFETCH(int, shown);
    Console console;
    console.append({ 10, 20, 30, 40, 50 });
    QSignalSpy cursor(&console.presenter, &DataPlotPresenter::cursor_signal);
    // The ranges are kept to check that drawing the crosshair does not widen the axes.
    const QCPRange xRange = console.plot.signal_plot->xAxis->range();
    const QCPRange yRange = console.plot.signal_plot->yAxis->range();

    // Emitted as the widget does for a mouse move.
    emit console.plot.cursor_signal(mouse);

    QCOMPARE(console.plot.v_line->pos(), lineX);
    QCOMPARE(console.plot.h_line->pos(), lineY);
    QCOMPARE(cursor.count(), 1);
    QCOMPARE(cursor.at(0).at(0).toInt(), shown);
    // A full replot is forced so any change of range caused by the lines would show.
    console.plot.signal_plot->replot();
    QCOMPARE(console.plot.signal_plot->xAxis->range(), xRange);
    QCOMPARE(console.plot.signal_plot->yAxis->range(), yRange);
}

void TestDataPlotPresenter::crosshairWithEmptyBuffer()
{
    Console console;
    QSignalSpy cursor(&console.presenter, &DataPlotPresenter::cursor_signal);

    // With no readings there is nothing to snap to: even x stays unrounded at 2.7.
    console.presenter.getCursorPosition(QPointF(2.7, 12.7));

    QCOMPARE(console.plot.v_line->pos(), 2.7);
    QCOMPARE(console.plot.h_line->pos(), 12.7);
    QCOMPARE(cursor.count(), 1);
    // Only the read-out drops the fraction.
    QCOMPARE(cursor.at(0).at(0).toInt(), 12);
}

void TestDataPlotPresenter::gridButtonSwitchesGrid()
{
    Console console;
    SingleYPlot &plot = *console.plot.signal_plot;
    const QPen gridPen = plot.xAxis->grid()->pen();

    // The first click hides both grids.
    console.controls.grid_button->click();
    QVERIFY(!plot.xAxis->grid()->visible());
    QVERIFY(!plot.yAxis->grid()->visible());
    console.controls.grid_button->click();

    // The second click shows them again with the pen they had before.
    QVERIFY(plot.isGridVisible());
    QCOMPARE(plot.xAxis->grid()->pen(), gridPen);
    QCOMPARE(plot.yAxis->grid()->pen(), gridPen);
}

void TestDataPlotPresenter::saveWithEmptyBufferOpensNoDialog()
{
    Console console;
    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    // The answer would cancel a dialog if one opened; with nothing to save none must open.
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath({}));

    console.controls.save_button->click();
    // Gives a dialog that might open later time to appear before checking.
    QTest::qWait(100);

    QVERIFY(!answer.answered());
    QCOMPARE(message.count(), 0);
}

void TestDataPlotPresenter::cancelledSaveChangesNothing()
{
    Console console;
    console.append({ 1, 2 });
    QTemporaryDir folder;
    // A stored save folder is read into the presenter before the dialog opens.
    QSettings().setValue(
        DataPlotPresenter::SETTINGS_GROUP + QStringLiteral("/save_dir"), folder.path());
    console.presenter.readPlotConfig();
    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    QString startFolder;
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(
        {}, [&](QFileDialog *dialog) { startFolder = dialog->directory().absolutePath(); }));

    console.controls.save_button->click();

    QVERIFY(answer.answered());
    QCOMPARE(startFolder, QDir(folder.path()).absolutePath());
    // Cancelling leaves the save folder, the buffer and the message signal untouched.
    QCOMPARE(console.presenter.save_dir(), folder.path());
    QCOMPARE(message.count(), 0);
    QCOMPARE(console.buffer(), QList<qint64>({ 1, 2 }));
}

void TestDataPlotPresenter::saveWritesCountsAndReports()
{
    Console console;
    console.append({ 5, 12, 0 });
    console.presenter.setZero(12);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("counts.csv"));
    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(path));

    console.controls.save_button->click();

    QVERIFY(answer.answered());
    // Counts 5, 12, 0 less the zero 12 give -7, 0, -12, one per line with CRLF endings.
    QCOMPARE(fileContents(path), QByteArray("-7\r\n0\r\n-12\r\n"));
    QCOMPARE(message.count(), 1);
    QCOMPARE(message.at(0).at(0).toString(), QStringLiteral("Data saved to ") + path);
    // After a save the next dialog starts in the saved file's folder, as an absolute path.
    QCOMPARE(console.presenter.save_dir(), QDir(folder.path()).absolutePath());
}

void TestDataPlotPresenter::saveToUnwritableFolderReportsAndMovesThere()
{
    Console console;
    console.append({ 1, 2, 3 });
    QTemporaryDir folder;
    // A plain file, so "blocker/inner" can never be made into a folder and the write must fail.
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unreachable = folder.filePath(QStringLiteral("blocker/inner"));
    const QString path = unreachable + QStringLiteral("/data.csv");
    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(path));
    // The failure logs a warning naming the file, which the test expects.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("data\\.csv")));

    console.controls.save_button->click();

    QVERIFY(answer.answered());
    QCOMPARE(message.count(), 1);
    // The error goes to the message signal with the full path.
    QCOMPARE(message.at(0).at(0).toString(), QStringLiteral("Error saving data to ") + path);
    // The next dialog is asked to start here (see cancelledSaveChangesNothing); Qt's
    // dialog itself falls back to the home folder for one that does not exist.
    QCOMPARE(console.presenter.save_dir(), unreachable);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(console.buffer(), QList<qint64>({ 1, 2, 3 }));
}

// A name that is no data file's is an ordinary slip: a warning says what to type, and
// nothing is saved.
void TestDataPlotPresenter::saveWithOtherSuffixSaysWhatToType()
{
    Console console;
    console.append({ 1 });
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("counts.dat"));
    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    std::optional<ModalDialogAnswer> warning;
    QString warningTitle;
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(path, [&](QFileDialog *) {
        warning.emplace(ModalDialogAnswer::pressButton(
            QMessageBox::Ok, [&](QMessageBox *box) { warningTitle = box->windowTitle(); }));
    }));

    // saveData is called directly; the file dialog's callback arms the answer for the warning box
    // that follows.
    console.presenter.saveData();

    QVERIFY(answer.answered());
    // A std::optional is used because the answer can only be built once the file dialog is open.
    QVERIFY(warning->answered());
    // The warning's title is PlotControlWidget::fileTypeTitle().
    QCOMPARE(warningTitle, PlotControlWidget::fileTypeTitle());
    QCOMPARE(message.count(), 0);
    QVERIFY(!QFileInfo::exists(path));
    // No file of any name is written.
    QVERIFY(QDir(folder.path()).isEmpty());
}

// "counts" typed with "CSV with time" chosen is saved as counts.csv, with the times.
void TestDataPlotPresenter::saveTakesTheSuffixOfTheFilter()
{
    Console console;
    console.presenter.setClock([&console] { return console.now; });
    // Readings at 0 and 250 ms.
    console.appendTimed({ { 0, 5 }, { 250, 12 } });
    QTemporaryDir folder;
    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(
        folder.filePath(QStringLiteral("counts")),
        [&](QFileDialog *dialog) { dialog->selectNameFilter(PlotControlWidget::timeFilter()); }));

    console.controls.save_button->click();

    QVERIFY(answer.answered());
    const QString path = folder.filePath(QStringLiteral("counts.csv"));
    // The file gets .csv and a time_s,count header, with times in seconds to three places.
    QCOMPARE(fileContents(path), QByteArray("time_s,count\r\n0.000,5\r\n0.250,12\r\n"));
    QCOMPARE(message.count(), 1);
    QCOMPARE(message.at(0).at(0).toString(), QStringLiteral("Data saved to ") + path);
}

void TestDataPlotPresenter::readPlotConfig_data()
{
    QTest::addColumn<QVariant>("storedLength");
    QTest::addColumn<int>("length");

    // Lengths are clamped to the box's range of 10 to 9999999; integers given as text are read
    // too, even beyond 32 bits.
    QTest::newRow("nothing stored") << QVariant() << 1000;
    QTest::newRow("5 gives 10") << QVariant(5) << 10;
    QTest::newRow("in range") << QVariant(2500) << 2500;
    QTest::newRow("above the box") << QVariant(20'000'000) << 9999999;
    QTest::newRow("number as text") << QVariant("2500") << 2500;
    QTest::newRow("beyond 32 bits") << QVariant("99999999999") << 9999999;
    QTest::newRow("below 32 bits") << QVariant("-99999999999") << 10;
    // Text that is no whole number (a word, a fraction, empty) falls back to 1000.
    QTest::newRow("not a number") << QVariant("many") << 1000;
    QTest::newRow("a fraction") << QVariant("2500.5") << 1000;
    QTest::newRow("empty") << QVariant("") << 1000;
}

void TestDataPlotPresenter::readPlotConfig()
{
    QFETCH(QVariant, storedLength);
    QFETCH(int, length);
    QSettings settings;
    if (storedLength.isValid())
        settings.setValue(
            DataPlotPresenter::SETTINGS_GROUP + QStringLiteral("/data_length"), storedLength);
    Console console;
    console.append({ 1, 2, 3 });
    // Anything stored that is not a number is named in a warning.
    bool isNumber = true;
    if (storedLength.isValid())
        storedLength.toLongLong(&isNumber);
    const QString warning = QStringLiteral(
        "The stored src.presenters.DataPlotPresenter/data_length is not a number; the plot "
        "keeps 1000 points.");
    // Opened before readPlotConfig so the warning line is caught in the log.
    const LogCapture log;
    QVERIFY(log.isOpen());

    console.presenter.readPlotConfig();

    QCOMPARE(log.text().contains(" - src.presenters.DataPlotPresenter - WARNING - " + warning),
        !isNumber);
    QCOMPARE(console.controls.data_points_box->value(), length);
    QCOMPARE(console.presenter.data_length(), length);
    // The ring's capacity follows the length read.
    QCOMPARE(console.presenter.signal_data().capacity(), qsizetype(length));
    // No save folder was stored, so the home folder remains.
    QCOMPARE(console.presenter.save_dir(), QDir::homePath());
}

void TestDataPlotPresenter::writePlotConfigStoresLengthAndFolder()
{
    Console console;
    // Stored with native separators and read back before the store is cleared.
    QSettings().setValue(DataPlotPresenter::SETTINGS_GROUP + QStringLiteral("/save_dir"),
        QDir::toNativeSeparators(QDir::tempPath()));
    console.presenter.readPlotConfig();
    console.setLength(4321);
    QSettings().clear();

    // Writing restores both values; the folder comes back with the native separators it was read
    // with.
    console.presenter.writePlotConfig();

    QSettings settings;
    settings.beginGroup(DataPlotPresenter::SETTINGS_GROUP);
    QCOMPARE(settings.value(QStringLiteral("data_length")).toInt(), 4321);
    QCOMPARE(settings.value(QStringLiteral("save_dir")).toString(),
        QDir::toNativeSeparators(QDir::tempPath()));
}

void TestDataPlotPresenter::coloursComeFromStore()
{
    QSettings settings;
    settings.setValue(QStringLiteral("plot_colours/light_line_colour"), QStringLiteral("#102030"));
    settings.setValue(QStringLiteral("plot_colours/dark_cross_colour"), QStringLiteral("#A0B0C0"));
    Console console;

    const QMap<QString, PlotColours> colours = console.presenter.line_colours();
    // Each theme pairs a line and a cross colour; unstored keys take the defaults, stored ones
    // replace them.
    QCOMPARE(colours.value(QStringLiteral("dark")), PlotColours({ "#418FDE", "#A0B0C0" }));
    QCOMPARE(colours.value(QStringLiteral("light")), PlotColours({ "#102030", "#A5113F" }));

    console.presenter.updateTheme(QStringLiteral("light"));
    QCOMPARE(console.presenter.theme(), QStringLiteral("light"));
    // Applying a theme gives the curve a pen of width 3 in the line colour and the crosshair a pen
    // of width 1 in the cross colour.
    QCOMPARE(console.plot.data_curve->pen(), QPen(QColor(0x10, 0x20, 0x30), 3));
    QCOMPARE(console.plot.v_line->pen(), QPen(QColor(QStringLiteral("#A5113F")), 1));
}

void TestDataPlotPresenter::badStoredColourFallsBack_data()
{
    QTest::addColumn<QVariant>("stored");

    // Rows: a colour name, too few digits, a bad digit, eight digits with alpha, and empty text.
    QTest::newRow("word") << QVariant(QStringLiteral("blue"));
    QTest::newRow("short") << QVariant(QStringLiteral("#12345"));
    QTest::newRow("not hexadecimal") << QVariant(QStringLiteral("#12345G"));
    QTest::newRow("with alpha") << QVariant(QStringLiteral("#FF123456"));
    QTest::newRow("empty") << QVariant(QString());
}

void TestDataPlotPresenter::badStoredColourFallsBack()
{
    QFETCH(QVariant, stored);
    QSettings settings;
    settings.setValue(QStringLiteral("plot_colours/dark_line_colour"), stored);
    settings.setValue(QStringLiteral("plot_colours/dark_cross_colour"), QStringLiteral("#00ff00"));
    // The bad key must be named in a warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("dark_line_colour")));

    Console console;

    QCOMPARE(console.presenter.line_colours().value(QStringLiteral("dark")),
        PlotColours({ "#418FDE", "#00ff00" }));
    console.presenter.updateTheme(QStringLiteral("dark"));
    QCOMPARE(console.plot.data_curve->pen().color(), QColor(0x41, 0x8F, 0xDE));
}

void TestDataPlotPresenter::setNewColoursReloadsAndApplies()
{
    Console console;
    console.presenter.updateTheme(QStringLiteral("dark"));
    QSettings().setValue(
        QStringLiteral("plot_colours/dark_line_colour"), QStringLiteral("#123456"));

    // setNewColours reads the store again and applies it to the current theme.
    console.presenter.setNewColours();

    QCOMPARE(console.presenter.line_colours().value(QStringLiteral("dark")).line,
        QStringLiteral("#123456"));
    QCOMPARE(console.plot.data_curve->pen(), QPen(QColor(0x12, 0x34, 0x56), 3));
    QCOMPARE(console.presenter.theme(), QStringLiteral("dark"));
}

void TestDataPlotPresenter::timeAxisPlotsReadingsAtTheirTimes()
{
    Console console;
    console.presenter.setClock([&console] { return console.now; });
    // Two readings in one millisecond, and a long gap.
    console.appendTimed({ { 0, 7 }, { 250, 9 }, { 0, 8 }, { 750, 3 }, { 3000, 5 } });

    console.showTime();

    QCOMPARE(console.presenter.xAxisMode(), SampleAxis::Mode::Time);
    QCOMPARE(console.curve(),
        QList<QPointF>({ { 0, 7 }, { 0.25, 9 }, { 0.25, 8 }, { 1, 3 }, { 4, 5 } }));
    QCOMPARE(console.xRange(), QCPRange(0, 4));
    QCOMPARE(console.plot.signal_plot->xAxis->label(), QStringLiteral("Time (s)"));

    // Switching back puts the readings at 1 to 5 and clears the axis label.
    console.plot.view_bar->x_axis_box->setCurrentIndex(PlotViewBar::READING_ENTRY);

    QCOMPARE(console.curve(), pointsFrom(1, { 7, 9, 8, 3, 5 }));
    QCOMPARE(console.xRange(), QCPRange(1, 5));
    QCOMPARE(console.plot.signal_plot->xAxis->label(), QString());
}

void TestDataPlotPresenter::timeCrosshair_data()
{
    QTest::addColumn<double>("mouseX");
    QTest::addColumn<double>("lineX");
    QTest::addColumn<double>("lineY");
    QTest::addColumn<int>("shown");

    // Counts 10, 20, 30, 40 at 0, 0.1, 0.5 and 0.5 s; the mouse at y = 12.7.
    QTest::newRow("on a reading") << 0.1 << 0.1 << 20.0 << 20;
    // Readings at 0, 0.1, 0.5 and 0.5 s: halfway between 0.1 and 0.5 (0.3) goes to the earlier
    // reading.
    QTest::newRow("nearer the earlier") << 0.29 << 0.1 << 20.0 << 20;
    QTest::newRow("halfway goes to the earlier") << 0.3 << 0.1 << 20.0 << 20;
    QTest::newRow("nearer the later") << 0.31 << 0.5 << 30.0 << 30;
    // When two readings share a time the first of them is chosen.
    QTest::newRow("shared time: the first reading") << 0.5 << 0.5 << 30.0 << 30;
    QTest::newRow("before the data") << -0.2 << -0.2 << 12.7 << 12;
    // Beyond the first or last time nothing snaps: the line stays at the mouse and the read-out
    // drops the fraction of 12.7.
    QTest::newRow("after the data") << 0.51 << 0.51 << 12.7 << 12;
}

void TestDataPlotPresenter::timeCrosshair()
{
    QFETCH(double, mouseX);
    QFETCH(double, lineX);
    QFETCH(double, lineY);
    QFETCH(int, shown);
    Console console;
    console.presenter.setClock([&console] { return console.now; });
    console.appendTimed({ { 0, 10 }, { 100, 20 }, { 400, 30 }, { 0, 40 } });
    console.showTime();
    QSignalSpy cursor(&console.presenter, &DataPlotPresenter::cursor_signal);
    QSignalSpy time(&console.presenter, &DataPlotPresenter::cursor_time_signal);

    emit console.plot.cursor_signal(QPointF(mouseX, 12.7));

    QCOMPARE(console.plot.v_line->pos(), lineX);
    QCOMPARE(console.plot.h_line->pos(), lineY);
    QCOMPARE(cursor.count(), 1);
    QCOMPARE(cursor.at(0).at(0).toInt(), shown);
    QCOMPARE(time.count(), 1);
    // The time read-out carries the line's x in seconds.
    QCOMPARE(time.at(0).at(0).toDouble(), lineX);
}

void TestDataPlotPresenter::xAxisChoiceIsStored_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("written");

    // Anything but "time" is read as the reading axis and written back as "reading".
    QTest::newRow("absent") << QVariant() << int(PlotViewBar::READING_ENTRY) << "reading";
    QTest::newRow("time") << QVariant("time") << int(PlotViewBar::TIME_ENTRY) << "time";
    QTest::newRow("reading") << QVariant("reading") << int(PlotViewBar::READING_ENTRY) << "reading";
    QTest::newRow("unknown") << QVariant("hours") << int(PlotViewBar::READING_ENTRY) << "reading";
}

void TestDataPlotPresenter::xAxisChoiceIsStored()
{
    QFETCH(QVariant, stored);
    QFETCH(int, entry);
    QFETCH(QString, written);
    const QString key = DataPlotPresenter::SETTINGS_GROUP + '/' + DataPlotPresenter::X_AXIS_KEY;
    if (stored.isValid())
        QSettings().setValue(key, stored);
    Console console;

    console.presenter.readPlotConfig();
    QCOMPARE(console.plot.view_bar->x_axis_box->currentIndex(), entry);
    QCOMPARE(console.presenter.xAxisMode(),
        entry == PlotViewBar::TIME_ENTRY ? SampleAxis::Mode::Time : SampleAxis::Mode::Reading);
    // Cleared so the value checked can only have come from writePlotConfig.
    QSettings().clear();
    console.presenter.writePlotConfig();

    QCOMPARE(QSettings().value(key).toString(), written);
}

void TestDataPlotPresenter::pausedViewKeepsItsReadingsInPlace_data()
{
    QTest::addColumn<bool>("time");

    QTest::newRow("reading") << false;
    QTest::newRow("time") << true;
}

void TestDataPlotPresenter::pausedViewKeepsItsReadingsInPlace()
{
    QFETCH(bool, time);
    Console console;
    console.presenter.setClock([&console] { return console.now; });
    console.setLength(10);
    // Ten readings 100 ms apart fill a ring of ten.
    for (qint64 count = 1; count <= 10; ++count)
        console.appendTimed({ { 100, count } });
    if (time)
        console.showTime();
    SingleYPlot &plot = *console.plot.signal_plot;
    // Taken before pausing, so x(3) is where the fourth reading, count 4, sits on either axis.
    const SampleAxis axis = console.presenter.axis();
    // The readings 4 to 7 in view.
    const double fourth = axis.x(3);
    console.plot.view_bar->pause_button->click();
    // The view is narrowed to readings 4 to 7 while paused.
    plot.xAxis->setRange(fourth, axis.x(6));
    console.presenter.plotData();
    const QCPRange xRange = plot.xAxis->range();
    const QCPRange yRange = plot.yAxis->range();
    QCOMPARE(console.plot.view_bar->pause_button->text(), QStringLiteral("Live"));

    // The whole ring turns over, a far larger count last.
    console.appendTimed({ { 100, 11 }, { 100, 12 }, { 100, 13 }, { 100, 14 }, { 100, 15 },
        { 100, 16 }, { 100, 17 }, { 100, 18 }, { 100, 19 }, { 100, 1000 } });
    console.presenter.plotData();

    QVERIFY(console.presenter.isPaused());
    QCOMPARE(console.buffer().first(), 11);
    // Paused, the ranges stay put and count 4 is still drawn at its old x, though the ring now
    // starts at 11.
    QCOMPARE(plot.xAxis->range(), xRange);
    QCOMPARE(plot.yAxis->range(), yRange);
    const auto shownFourth = console.plot.data_curve->data()->findBegin(fourth, false);
    QVERIFY(shownFourth != console.plot.data_curve->data()->constEnd());
    QCOMPARE(shownFourth->key, fourth);
    QCOMPARE(shownFourth->value, 4.0);

    // Going live again restores the full live range, including 1000, and shows the live readings.
    console.plot.view_bar->pause_button->click();
    console.presenter.plotData();

    QVERIFY(!console.presenter.isPaused());
    QCOMPARE(console.plot.view_bar->pause_button->text(), QStringLiteral("Pause View"));
    const SampleAxis live = console.presenter.axis();
    QCOMPARE(plot.xAxis->range(), QCPRange(live.x(0), live.x(9)));
    QCOMPARE(plot.yAxis->range().upper, 1000.0);
    QCOMPARE(console.presenter.shown_data().at(0), 11);
}

void TestDataPlotPresenter::viewAllEndsAPause()
{
    Console console;
    console.append({ 1, 2, 3 });
    console.presenter.setPaused(true);
    // setPaused also checks the pause button and turns off horizontal auto range.
    QVERIFY(console.plot.view_bar->pause_button->isChecked());
    SingleYPlot &plot = *console.plot.signal_plot;
    QVERIFY(!plot.isAutoRange(Qt::Horizontal));

    // As the view menu's "View All" does.
    plot.setAutoRange(Qt::Horizontal | Qt::Vertical, true);

    QVERIFY(!console.presenter.isPaused());
    QVERIFY(!console.plot.view_bar->pause_button->isChecked());
}

void TestDataPlotPresenter::pausedReadingsFollowTheZeroAndLeaveWithAClear()
{
    Console console;
    console.setLength(3);
    console.append({ 10, 20, 30 });
    console.presenter.setPaused(true);
    // Ring of three: 10, 20, 30 are paused, then 40 and 50 push 10 and 20 out of the ring.
    console.append({ 40, 50 });

    console.presenter.setZero(10);
    // The paused readings follow the zero: 10, 20, 30 less 10 give 0 and 20 at the ends.
    QCOMPARE(console.presenter.shown_data().at(0), 0);
    QCOMPARE(console.presenter.shown_data().at(2), 20);
    console.presenter.resetZero();
    QCOMPARE(console.presenter.shown_data().at(0), 10);

    // A clear ends the pause and drops the paused readings.
    console.presenter.resetPlot();
    QVERIFY(!console.presenter.isPaused());
    QVERIFY(console.presenter.shown_data().isEmpty());
}

void TestDataPlotPresenter::saveWithTime_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<QByteArray>("contents");

    QTest::newRow("CSV with time")
        << "counts.csv" << true
        << QByteArray("time_s,count\r\n0.000,-7\r\n0.250,0\r\n12.345,-12\r\n");
    QTest::newRow("text with time")
        << "counts.txt" << true << QByteArray("0.000\t-7\n0.250\t0\n12.345\t-12\n");
    QTest::newRow("CSV as before") << "counts.csv" << false << QByteArray("-7\r\n0\r\n-12\r\n");
}

void TestDataPlotPresenter::saveWithTime()
{
    QFETCH(QString, name);
    QFETCH(bool, withTime);
    QFETCH(QByteArray, contents);
    Console console;
    console.presenter.setClock([&console] { return console.now; });
    console.appendTimed({ { 0, 5 }, { 250, 12 }, { 12'095, 0 } });
    // A zero of 12 turns 5, 12, 0 into -7, 0, -12.
    console.presenter.setZero(12);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    QStringList filters;
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(path, [&](QFileDialog *dialog) {
        // Two filters share *.csv, so the selected filter, not the suffix, decides whether times
        // are written.
        filters = dialog->nameFilters();
        if (withTime)
            dialog->selectNameFilter(PlotControlWidget::timeFilter());
    }));

    console.controls.save_button->click();

    QVERIFY(answer.answered());
    QCOMPARE(filters,
        QStringList({ QStringLiteral("CSV (Comma delimited) (*.csv)"),
            QStringLiteral("Text (Tab delimited) (*.txt)"),
            QStringLiteral("CSV with time (*.csv)") }));
    QCOMPARE(fileContents(path), contents);
    QCOMPARE(message.count(), 1);
    QCOMPARE(message.at(0).at(0).toString(), QStringLiteral("Data saved to ") + path);
}

void TestDataPlotPresenter::pausedSaveHoldsThePausedReadings()
{
    Console console;
    console.presenter.setClock([&console] { return console.now; });
    // The ring is made as short as the controls allow, so few readings are enough to replace it
    // entirely.
    console.setLength(PlotControlWidget::MINIMUM_POINTS);
    QByteArray paused("time_s,count\r\n");
    for (int count = 1; count <= PlotControlWidget::MINIMUM_POINTS; ++count) {
        console.appendTimed({ { count == 1 ? 0 : 250, count } });
        // The expected file is built as the readings arrive: reading n sits at (n - 1) * 0.25 s,
        // to three places.
        paused += QByteArray::number(double(count - 1) * 0.25, 'f', 3) + ','
            + QByteArray::number(count) + "\r\n";
    }
    console.plot.view_bar->pause_button->click();
    QVERIFY(console.presenter.isPaused());
    // The ring goes on and drops every reading the paused view holds.
    for (int count = 101; count <= 100 + PlotControlWidget::MINIMUM_POINTS; ++count)
        console.appendTimed({ { 250, count } });
    // The ring now holds only the new counts, none of those the paused view shows.
    QCOMPARE(console.buffer().constFirst(), 101);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paused.csv"));
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(path,
        [](QFileDialog *dialog) { dialog->selectNameFilter(PlotControlWidget::timeFilter()); }));

    console.controls.save_button->click();

    QVERIFY(answer.answered());
    // Saving while paused writes the paused readings with their times and leaves the view paused.
    QVERIFY(console.presenter.isPaused());
    QCOMPARE(fileContents(path), paused);
}

QTEST_MAIN(TestDataPlotPresenter)
#include "tst_dataplotpresenter.moc"
