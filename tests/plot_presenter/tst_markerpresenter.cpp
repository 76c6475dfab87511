/*
 * Drives MarkerPresenter through a shown ConsoleTab and its DataPlotPresenter, with the plot's
 * clock under the test's control. The Console fixture feeds counts 250 ms apart, and shownLines
 * reports the marker lines that are visible after a replot, with their x and label. The tests
 * cover placing a marker by button or the M key, committing its text with Return or dropping it
 * with Escape, and a second marker settling the open one. They also check that M typed into the
 * field is only text, that a line follows its reading as the ring scrolls and goes when the
 * reading leaves, that a reset removes lines but keeps the list, that gaps are labelled, and that
 * the list toggles.
 */
#include "BoundedSpinBox.h"
#include "MarkerLine.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/MarkerPresenter.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/MarkerListView.h"
#include "views/console_views/MarkerTextField.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotViewBar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// A marker line as the plot shows it.
struct Shown
{
    // The line's position on the x axis: a reading number, or seconds in time mode.
    double x = 0;
    QString label;

    // The defaulted comparison lets QCOMPARE compare lists of Shown.
    bool operator==(const Shown &) const = default;
};

// QTest uses this to print a mismatching Shown as "label at x" when a comparison fails.
char *toString(const Shown &shown)
{
    return QTest::toString(QStringLiteral("%1 at %2").arg(shown.label).arg(shown.x));
}

// The console tab's plot with its presenter and the markers on it; each reading
// comes 250 ms after the one before.
struct Console
{
    Console()
    {
        // Reading times come from now, so every time in these tests is exact. The lambda captures
        // this, so it must not run after the Console is gone.
        plot.setClock([this] { return now; });
        // The tab must be shown and sized so that widget visibility and layout are real. It is
        // activated so that the key tests can wait for it to become the active window.
        tab.resize(1200, 760);
        tab.show();
        tab.activateWindow();
    }

    // The clock is advanced before each reading, so the first reading is at 250 ms, the second at
    // 500 ms, and so on. The plot is redrawn once after the batch.
    void append(std::initializer_list<qint64> counts)
    {
        for (const qint64 count : counts) {
            now += 250;
            plot.updatePlot(count);
        }
        plot.plotData();
    }

    void appendRange(qint64 from, qint64 to)
    {
        for (qint64 count = from; count <= to; ++count)
            append({ count });
    }

    // As the plot draws them at its next replot.
    QList<Shown> shownLines()
    {
        // Lines are checked after a replot, because the file's own comment defines the result as
        // what the next replot draws.
        tab.data_plot->signal_plot->replot();
        QList<Shown> shown;
        for (const MarkerLine *line : markers.lines()) {
            if (line->isVisible())
                shown << Shown { line->x(), line->label() };
        }
        return shown;
    }

    MarkerTextField *field() const { return tab.data_plot->marker_field; }

    // Member order matters: the tab is built first, the plot presenter takes the tab's widgets,
    // and the marker presenter takes the plot presenter. Destruction runs in reverse.
    ConsoleTab tab;
    DataPlotPresenter plot { tab.plot_controls, tab.data_plot };
    MarkerPresenter markers { tab.data_plot, tab.marker_list, &plot };
    qint64 now = 0;
};

} // namespace

class TestMarkerPresenter : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void markerMarksTheLatestReadingAndTakesItsText_data();
    void markerMarksTheLatestReadingAndTakesItsText();
    void escapeKeepsTheMarkerWithoutText();
    void nextMarkerSettlesTheOpenOne();
    void keyMIsTextInATextField();
    void lineStaysOnItsReadingAndLeavesWithIt_data();
    void lineStaysOnItsReadingAndLeavesWithIt();
    void clearingTakesTheLinesAndKeepsTheList();
    void gapMarksTheFirstReadingAfterIt();
    void listIsShownOnDemand();
};

void TestMarkerPresenter::initTestCase()
{
    // Test mode sends QStandardPaths to test locations. init then clears QSettings before each
    // test, so no test sees another's stored state.
    QStandardPaths::setTestModeEnabled(true);
}

void TestMarkerPresenter::init()
{
    StrictTest::init();
    QSettings().clear();
}

void TestMarkerPresenter::markerMarksTheLatestReadingAndTakesItsText_data()
{
    QTest::addColumn<bool>("byKey");

    QTest::newRow("button") << false;
    QTest::newRow("key M") << true;
}

void TestMarkerPresenter::markerMarksTheLatestReadingAndTakesItsText()
{
    QFETCH(bool, byKey);
    Console console;
    QVERIFY(QTest::qWaitForWindowActive(&console.tab));
    // Readings 1 to 3 arrive at 250, 500 and 750 ms.
    console.append({ 10, 20, 30 });
    QSignalSpy written(&console.markers, &MarkerPresenter::marker_signal);
    // before and after bracket the click. The emitted time must fall between them, so the marker's
    // time is taken when it is placed, not when its text is committed.
    const auto before = std::chrono::steady_clock::now();

    if (byKey)
        QTest::keyClick(&console.tab, Qt::Key_M);
    else
        console.tab.data_plot->view_bar->marker_button->click();
    const auto after = std::chrono::steady_clock::now();
    // Readings go on while the text is typed.
    console.append({ 40 });
    QTest::keyClicks(console.field(), QStringLiteral("lamp off"));

    QCOMPARE(console.markers.markers().markers().size(), size_t(1));
    QVERIFY(console.field()->isVisible());
    QVERIFY(console.field()->hasFocus());
    QCOMPARE(console.shownLines(), QList<Shown>({ { 3, QStringLiteral("1") } }));
    // Nothing is emitted while the text is still being typed.
    QCOMPARE(written.count(), 0);

    QTest::keyClick(console.field(), Qt::Key_Return);

    QVERIFY(!console.field()->isVisible());
    QCOMPARE(written.count(), 1);
    // The signal carries the marker number, its text and its steady-clock time.
    QCOMPARE(written.at(0).at(0).toInt(), 1);
    QCOMPARE(written.at(0).at(1).toString(), QStringLiteral("lamp off"));
    const auto set_at = written.at(0).at(2).value<MarkerPresenter::SteadyTime>();
    QVERIFY(before <= set_at && set_at <= after);
    const MarkerList &list = console.markers.markers();
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.index(0, MarkerList::NUMBER).data().toInt(), 1);
    // The plot time counts from the first reading: 750 ms minus 250 ms gives 0.500 s.
    QCOMPARE(list.index(0, MarkerList::PLOT_TIME).data().toString(), QStringLiteral("0.500"));
    QCOMPARE(list.index(0, MarkerList::TEXT).data().toString(), QStringLiteral("lamp off"));
    // The clock column shows the marker's set_at as HH:mm:ss.
    QCOMPARE(list.index(0, MarkerList::CLOCK).data().toString(),
        list.markers().front().set_at.toString(QStringLiteral("HH:mm:ss")));
}

void TestMarkerPresenter::escapeKeepsTheMarkerWithoutText()
{
    Console console;
    console.append({ 10 });
    QSignalSpy written(&console.markers, &MarkerPresenter::marker_signal);
    console.tab.data_plot->view_bar->marker_button->click();
    QTest::keyClicks(console.field(), QStringLiteral("oops"));

    // Escape closes the field and still emits once, with the typed "oops" dropped and the marker
    // and its line kept.
    QTest::keyClick(console.field(), Qt::Key_Escape);

    QVERIFY(!console.field()->isVisible());
    QCOMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(1).toString(), QString());
    QCOMPARE(console.shownLines(), QList<Shown>({ { 1, QStringLiteral("1") } }));
}

void TestMarkerPresenter::nextMarkerSettlesTheOpenOne()
{
    Console console;
    console.append({ 10, 20 });
    QSignalSpy written(&console.markers, &MarkerPresenter::marker_signal);
    console.tab.data_plot->view_bar->marker_button->click();
    QTest::keyClicks(console.field(), QStringLiteral("sample in"));
    console.append({ 30 });

    // Placing a second marker emits the first with its typed text, then reopens the field empty
    // for number 2. The new line sits on reading 3, the reading added after the first click.
    console.tab.data_plot->view_bar->marker_button->click();

    QCOMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).toInt(), 1);
    QCOMPARE(written.at(0).at(1).toString(), QStringLiteral("sample in"));
    QVERIFY(console.field()->isOpen());
    QCOMPARE(console.field()->number(), 2);
    QCOMPARE(console.field()->text(), QString());
    QCOMPARE(console.shownLines(),
        QList<Shown>({ { 2, QStringLiteral("1") }, { 3, QStringLiteral("2") } }));
}

void TestMarkerPresenter::keyMIsTextInATextField()
{
    Console console;
    QVERIFY(QTest::qWaitForWindowActive(&console.tab));
    console.append({ 10 });
    console.tab.data_plot->view_bar->marker_button->click();
    // Typing "mmm" into the open field adds text and no markers, so the list keeps one row.
    QTest::keyClicks(console.field(), QStringLiteral("mmm"));

    QCOMPARE(console.markers.markers().rowCount(), 1);
    QCOMPARE(console.field()->text(), QStringLiteral("mmm"));
}

void TestMarkerPresenter::lineStaysOnItsReadingAndLeavesWithIt_data()
{
    QTest::addColumn<bool>("time");

    QTest::newRow("reading") << false;
    QTest::newRow("time") << true;
}

void TestMarkerPresenter::lineStaysOnItsReadingAndLeavesWithIt()
{
    QFETCH(bool, time);
    Console console;
    // The ring holds 10 readings. updateDataLength applies the box's value.
    console.tab.plot_controls->data_points_box->setValue(10);
    console.plot.updateDataLength();
    if (time)
        console.tab.data_plot->view_bar->x_axis_box->setCurrentIndex(PlotViewBar::TIME_ENTRY);
    console.appendRange(1, 5);
    console.tab.data_plot->view_bar->marker_button->click();
    console.field()->keep();
    // The fifth reading is marked; it came 1 s after the first.
    const auto place = [&](double reading) { return time ? 1.0 : reading; };
    QCOMPARE(console.shownLines(), QList<Shown>({ { place(5), QStringLiteral("1") } }));

    // After 13 readings the ring holds readings 4 to 13, so reading 5 is at position 2. In time
    // mode the line stays at 1.0 s, so the time axis still counts from the first reading ever
    // shown.
    console.appendRange(6, 13);
    QCOMPARE(console.shownLines(), QList<Shown>({ { place(2), QStringLiteral("1") } }));

    // After 15 readings the ring holds 6 to 15 and reading 5 has left, so its line is removed. The
    // list still keeps the marker's row.
    console.appendRange(14, 15);
    QCOMPARE(console.shownLines(), QList<Shown>());
    QCOMPARE(console.markers.lines().size(), size_t(0));
    QCOMPARE(console.markers.markers().rowCount(), 1);
}

void TestMarkerPresenter::clearingTakesTheLinesAndKeepsTheList()
{
    Console console;
    console.append({ 10, 20 });
    console.tab.data_plot->view_bar->marker_button->click();
    console.field()->keep();

    // The reset removes the line. The list keeps the row but drops the row's reading, and
    // numbering goes on, so the next marker is 2 and sits on reading 3 of the new run.
    console.plot.resetPlot();
    console.append({ 30, 40, 50 });

    QCOMPARE(console.shownLines(), QList<Shown>());
    QCOMPARE(console.markers.markers().rowCount(), 1);
    QVERIFY(!console.markers.markers().markers().front().reading.has_value());
    console.tab.data_plot->view_bar->marker_button->click();
    QCOMPARE(console.field()->number(), 2);
    QCOMPARE(console.shownLines(), QList<Shown>({ { 3, QStringLiteral("2") } }));
}

void TestMarkerPresenter::gapMarksTheFirstReadingAfterIt()
{
    Console console;
    console.append({ 10, 20, 30 });

    // A gap of 12 345 ms has no line until a reading follows it. It is labelled in seconds with
    // one decimal and put on reading 4, the first after it. Gaps never enter the marker list.
    console.markers.addGap(12'345);
    console.plot.plotData();
    QCOMPARE(console.shownLines(), QList<Shown>());

    console.append({ 40, 50 });
    QCOMPARE(console.shownLines(), QList<Shown>({ { 4, QStringLiteral("gap 12.3 s") } }));
    QCOMPARE(console.markers.markers().rowCount(), 0);
}

void TestMarkerPresenter::listIsShownOnDemand()
{
    Console console;
    QVERIFY(!console.tab.marker_list->isVisible());
    // The list's table shows the presenter's own MarkerList model. The markers button shows and
    // hides the list.
    QCOMPARE(console.tab.marker_list->table->model(), &console.markers.markers());

    console.tab.data_plot->view_bar->markers_button->click();

    QVERIFY(console.tab.marker_list->isVisible());
    console.tab.data_plot->view_bar->markers_button->click();
    QVERIFY(!console.tab.marker_list->isVisible());
}

QTEST_MAIN(TestMarkerPresenter)
#include "tst_markerpresenter.moc"
