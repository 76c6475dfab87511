/*
 * Tests the console tab's widgets one by one: the read-out column with its nine-digit count
 * displays, the grid that places read-outs, plot controls and plot, the marker table, the plot
 * bar's buttons, and the warning and error boxes the central widget opens. Widgets are built on
 * the stack, often shown and waited on until exposed so their geometry is real, then checked
 * through public members, layout queries and pixel grabs. Count displays are compared by grabbing
 * their images against a second display driven the plain way, so what is checked is what is drawn.
 * Two layout cases run under both application themes.
 */
#include "ErrorInfo.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "Themes.h"
#include "models/data_models/MarkerList.h"
#include "views/CentralWidget.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/CountLCD.h"
#include "views/console_views/DataDisplay.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/MarkerListView.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotViewBar.h"
#include "views/console_views/ResultTitleLabel.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns a widget's grid cell as a QRect with x the column, y the row, and width and height the
// column and row spans, so QRect(1, 0, 1, 3) is column 1 from row 0, three rows tall.
QRect cellOf(const QGridLayout &layout, QWidget *widget)
{
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    layout.getItemPosition(layout.indexOf(widget), &row, &column, &rowSpan, &columnSpan);
    return QRect(column, row, columnSpan, rowSpan);
}

// Message boxes among the parent's children, found recursively; a box appears here only while it
// is still a child, so a closed and destroyed box drops out.
QList<QMessageBox *> openBoxes(const QWidget &parent)
{
    return parent.findChildren<QMessageBox *>();
}

} // namespace

// Each private slot is one test; a slot with a _data twin runs once per row it adds.
class TestConsoleViews : public StrictTest
{
    Q_OBJECT

private slots:
    void dataDisplayTitlesAndReadouts();
    void countLcdStartsAtZeroWithNineDigits();
    void countLcdShowsCounts_data();
    void countLcdShowsCounts();
    void countLcdOverflowKeepsPreviousValue();
    void showCountDrawsOnlyWhatFits_data();
    void showCountDrawsOnlyWhatFits();
    void pacedCountsDrawTheNewestOnce();
    void pacedOverflowLeavesTheLastCountThatFitted();
    void showCountDropsACountWaitingForItsFrame();
    void classNamesForStyleSheets();
    void consoleTabLayout();
    void plotTakesSpareWidthAndHeight();
    void markerListShowsEveryCellWhole_data();
    void markerListShowsEveryCellWhole();
    void cursorReadOutClearsWhenThePointerLeaves();
    void plotBarButtonsStayWhereTheyAre_data();
    void plotBarButtonsStayWhereTheyAre();
    void centralWidgetHoldsConsoleTab();
    void warningBox_data();
    void warningBox();
    void errorBoxWithoutTraceHasNoDetails();
    void errorBoxWithTraceShowsItJoined();
    void boxesAreIndependentAndCloseAway();
};

void TestConsoleViews::dataDisplayTitlesAndReadouts()
{
    DataDisplay display;
    const auto *layout = qobject_cast<QVBoxLayout *>(display.layout());
    QVERIFY(layout);
    // The expected order in the vertical layout: each title label directly above its read-out.
    const QList<QWidget *> expected { display.measure_label, display.measure_lcd, display.max_label,
        display.max_lcd, display.min_label, display.min_lcd, display.cursor_label,
        display.cursor_lcd };

    QCOMPARE(layout->count(), expected.size());
    for (int index = 0; index < layout->count(); ++index)
        QCOMPARE(layout->itemAt(index)->widget(), expected[index]);
    // No title is set by default, and no widget carries a tooltip or status tip.
    QCOMPARE(display.title(), QString());
    QCOMPARE(display.measure_label->text(), QStringLiteral("Live Measurement"));
    QCOMPARE(display.max_label->text(), QStringLiteral("Maximum"));
    QCOMPARE(display.min_label->text(), QStringLiteral("Minimum"));
    QCOMPARE(display.cursor_label->text(), QStringLiteral("Cursor"));
    for (QWidget *widget : expected) {
        QCOMPARE(widget->toolTip(), QString());
        QCOMPARE(widget->statusTip(), QString());
    }
}

void TestConsoleViews::countLcdStartsAtZeroWithNineDigits()
{
    const CountLCD lcd;

    // A fresh count display has nine digits, shows 0, uses flat segments, grows sideways and is an
    // OutputLCD.
    QCOMPARE(lcd.digitCount(), 9);
    QCOMPARE(lcd.intValue(), 0);
    QCOMPARE(lcd.segmentStyle(), QLCDNumber::Flat);
    QCOMPARE(lcd.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QVERIFY(qobject_cast<const OutputLCD *>(&lcd));
}

void TestConsoleViews::countLcdShowsCounts_data()
{
    QTest::addColumn<int>("count");

    // Each value takes at most nine characters with its minus sign, so none overflows; -12345678
    // fills all nine.
    QTest::newRow("eight digits") << 12345678;
    QTest::newRow("nine digits") << 123456789;
    QTest::newRow("negative") << -20;
    QTest::newRow("negative, eight digits") << -12345678;
}

void TestConsoleViews::countLcdShowsCounts()
{
    QFETCH(int, count);
    CountLCD lcd;
    // The spy records overflow signals emitted while displaying.
    QSignalSpy overflow(&lcd, &QLCDNumber::overflow);

    lcd.display(count);

    QCOMPARE(overflow.count(), 0);
    QCOMPARE(lcd.intValue(), count);
}

void TestConsoleViews::countLcdOverflowKeepsPreviousValue()
{
    CountLCD lcd;
    // A fixed size so grabs of the same content give equal images.
    lcd.resize(300, 60);
    QSignalSpy overflow(&lcd, &QLCDNumber::overflow);
    lcd.display(4321);
    const QImage shown = lcd.grab().toImage();

    // Ten digits, and nine digits with a sign, are ten characters each: both overflow.
    lcd.display(1234567890);
    lcd.display(-123456789);

    QCOMPARE(overflow.count(), 2);
    // After both overflows the display still shows 4321, pixel for pixel.
    QCOMPARE(lcd.grab().toImage(), shown);
    lcd.display(-12345678);
    // -12345678 fits in nine characters and does change what is drawn.
    QVERIFY(lcd.grab().toImage() != shown);
}

void TestConsoleViews::showCountDrawsOnlyWhatFits_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("fits");

    QTest::newRow("nine digits") << qint64(999999999) << true;
    QTest::newRow("eight digits and a sign") << qint64(-99999999) << true;
    QTest::newRow("ten digits") << qint64(1234567890) << false;
    QTest::newRow("nine digits and a sign") << qint64(-123456789) << false;
    // 5 000 000 000 is beyond an int; as a 32-bit int it becomes 705 032 704, nine digits that
    // would fit, so the check has to be made on the 64-bit value.
    QTest::newRow("beyond an int") << qint64(5000000000) << false;
    QTest::newRow("beyond an int, negative") << qint64(-5000000000) << false;
}

void TestConsoleViews::showCountDrawsOnlyWhatFits()
{
    QFETCH(qint64, count);
    QFETCH(bool, fits);
    CountLCD lcd;
    CountLCD expected;
    for (CountLCD *each : { &lcd, &expected })
        each->resize(300, 60);
    lcd.showCount(4321);
    // Created after the first showCount so only the count under test is recorded.
    QSignalSpy overflow(&lcd, &QLCDNumber::overflow);

    lcd.showCount(count);
    // Reference display: the count itself when it fits, otherwise the 4321 that should stay.
    expected.display(fits ? int(count) : 4321);

    // fits is the nine-character test, sign included, on the 64-bit value.
    QCOMPARE(lcd.fits(count), fits);
    QCOMPARE(overflow.count(), fits ? 0 : 1);
    QCOMPARE(lcd.grab().toImage(), expected.grab().toImage());
}

void TestConsoleViews::pacedCountsDrawTheNewestOnce()
{
    CountLCD lcd;
    CountLCD expected;
    for (CountLCD *each : { &lcd, &expected })
        each->resize(300, 60);

    // A first count after a quiet frame is drawn at once, later ones with their frame.
    lcd.showCountPaced(1);
    // The first count after a quiet frame is on the display at once.
    QCOMPARE(lcd.intValue(), 1);
    lcd.showCountPaced(2);
    // 2 and 3 arrive within the same frame and wait.
    lcd.showCountPaced(3);
    // QTRY_VERIFY keeps the event loop running until the waiting count has been drawn.
    QTRY_VERIFY(!lcd.hasPendingCount());

    expected.display(3);
    QCOMPARE(lcd.intValue(), 3);
    // The final picture equals a display given 3 directly.
    QCOMPARE(lcd.grab().toImage(), expected.grab().toImage());
}

void TestConsoleViews::pacedOverflowLeavesTheLastCountThatFitted()
{
    CountLCD lcd;
    CountLCD expected;
    for (CountLCD *each : { &lcd, &expected })
        each->resize(300, 60);
    lcd.showCountPaced(5);
    QSignalSpy overflow(&lcd, &QLCDNumber::overflow);

    // Drawn one by one, 7 would be left on the read-out by the count that overflows.
    lcd.showCountPaced(7);
    lcd.showCountPaced(1234567890);
    QTRY_VERIFY(!lcd.hasPendingCount());

    expected.display(7);
    // One overflow signal and a picture of 7, as if each count had been drawn in turn, while
    // value() holds 1 234 567 890, the newest count.
    QCOMPARE(overflow.count(), 1);
    QCOMPARE(lcd.grab().toImage(), expected.grab().toImage());
    QCOMPARE(lcd.value(), 1234567890.0);
}

void TestConsoleViews::showCountDropsACountWaitingForItsFrame()
{
    CountLCD lcd;
    lcd.showCountPaced(1);
    lcd.showCountPaced(2);
    // 2 is waiting for its frame.
    QVERIFY(lcd.hasPendingCount());

    // An immediate count discards the waiting one, so a later frame cannot overwrite 0 with the
    // stale 2.
    lcd.showCount(0);

    QVERIFY(!lcd.hasPendingCount());
    QCOMPARE(lcd.intValue(), 0);
}

void TestConsoleViews::classNamesForStyleSheets()
{
    const ConsoleTab tab;
    const ResultTitleLabel label;

    // Class names come from each class's own meta-object, which style-sheet type selectors match
    // on; a subclass without Q_OBJECT would report its base class's name.
    QCOMPARE(tab.data_display->metaObject()->className(), "DataDisplay");
    QCOMPARE(tab.plot_controls->metaObject()->className(), "PlotControlWidget");
    QCOMPARE(tab.data_plot->metaObject()->className(), "DataPlotWidget");
    QCOMPARE(label.metaObject()->className(), "ResultTitleLabel");
    // inherits walks the meta-object chain, so the measure title is a ResultTitleLabel and the
    // cursor read-out an OutputLCD.
    QVERIFY(tab.data_display->measure_label->inherits("ResultTitleLabel"));
    QVERIFY(tab.data_display->cursor_lcd->inherits("OutputLCD"));
}

void TestConsoleViews::consoleTabLayout()
{
    ConsoleTab tab;
    const auto *layout = qobject_cast<QGridLayout *>(tab.layout());
    QVERIFY(layout);

    // Read-outs in column 0 row 0, controls below in row 1, plot in column 1 spanning rows 0 to 2.
    QCOMPARE(cellOf(*layout, tab.data_display), QRect(0, 0, 1, 1));
    QCOMPARE(cellOf(*layout, tab.plot_controls), QRect(0, 1, 1, 1));
    QCOMPARE(cellOf(*layout, tab.data_plot), QRect(1, 0, 1, 3));
    // Only column 1 and row 2 stretch, and the left cell of row 2 is empty: extra height goes into
    // that empty cell and extra width to the plot, so read-outs and controls keep their size.
    QCOMPARE(layout->columnStretch(0), 0);
    QCOMPARE(layout->columnStretch(1), 1);
    QCOMPARE(layout->rowStretch(0), 0);
    QCOMPARE(layout->rowStretch(1), 0);
    QCOMPARE(layout->rowStretch(2), 1);
    QCOMPARE(layout->itemAtPosition(2, 0), nullptr);
}

void TestConsoleViews::plotTakesSpareWidthAndHeight()
{
    ConsoleTab tab;
    tab.resize(1200, 800);
    tab.show();
    // Waiting for exposure makes the geometries read below the laid-out ones.
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    const QRect display = tab.data_display->geometry();
    const QRect controls = tab.plot_controls->geometry();
    const QRect plot = tab.data_plot->geometry();

    tab.resize(1600, 1100);
    // QTRY waits for the resize to be laid out; all 400 extra pixels of width go to the plot.
    QTRY_COMPARE(tab.data_plot->width(), plot.width() + 400);

    // All 300 extra pixels of height also go to the plot, which spans the stretching row.
    QCOMPARE(tab.data_plot->height(), plot.height() + 300);
    QCOMPARE(tab.data_display->geometry(), display);
    QCOMPARE(tab.plot_controls->geometry(), controls);
    // The controls sit wholly below the read-outs.
    QVERIFY(controls.top() > display.bottom());
}

void TestConsoleViews::markerListShowsEveryCellWhole_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("shownFirst");

    QTest::newRow("dark, list shown before the markers") << "dark" << true;
    QTest::newRow("dark, list shown after the markers") << "dark" << false;
    QTest::newRow("light, list shown before the markers") << "light" << true;
}

// Times of every length and a text longer than the list is wide are shown whole: the
// columns fit what they hold, and a long text wraps onto lines of its own.
void TestConsoleViews::markerListShowsEveryCellWhole()
{
    QFETCH(QString, theme);
    QFETCH(bool, shownFirst);
    // The theme is applied to the whole application, so the sizes below are taken under it.
    auto &app = *qobject_cast<QApplication *>(QCoreApplication::instance());
    if (theme == QLatin1String("light"))
        apply_light_theme(app);
    else
        apply_dark_theme(app);
    ConsoleTab tab;
    MarkerList markers;
    QTableView *table = tab.marker_list->table;
    table->setModel(&markers);
    tab.resize(1300, 700);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // In two of the three rows the list is already visible when markers arrive, so it must resize
    // on change; otherwise it is first shown with its content.
    if (shownFirst)
        tab.marker_list->show();

    const QDateTime clock(QDate(2026, 12, 17), QTime(11, 25, 7));
    markers.add(clock, 1, 7'888);
    markers.setText(1, QStringLiteral("lamp on"));
    // Lets the view handle the first marker before the second, longer one arrives.
    QCoreApplication::processEvents();
    markers.add(clock.addSecs(3600), 2, 12'345'678);
    markers.setText(
        2, QStringLiteral("sample B in the holder, lamp at full power, shutter open, filter 3"));
    tab.marker_list->show();
    QTRY_VERIFY(table->isVisible());
    QCoreApplication::processEvents();

    const QAbstractItemView *view = table;
    // Every column before TEXT is at least as wide as the view's own size hint for it.
    for (int column = MarkerList::NUMBER; column < MarkerList::TEXT; ++column)
        QVERIFY2(table->columnWidth(column) >= view->sizeHintForColumn(column),
            qPrintable(QStringLiteral("column %1: %2 px for %3")
                           .arg(column)
                           .arg(table->columnWidth(column))
                           .arg(view->sizeHintForColumn(column))));
    // The text column takes the rest of the width, no more.
    QCOMPARE(table->columnViewportPosition(MarkerList::TEXT) + table->columnWidth(MarkerList::TEXT),
        table->viewport()->width());
    // Each row is at least its hinted height, so wrapped lines are not clipped.
    for (int row = 0; row < markers.rowCount(); ++row)
        QVERIFY(table->rowHeight(row) >= view->sizeHintForRow(row));
    // The long text takes more lines than the short one.
    QVERIFY(table->rowHeight(1) > table->rowHeight(0));
    // Nothing needs a horizontal scroll bar: the long text wraps instead of widening its column.
    QVERIFY(!table->horizontalScrollBar()->isVisible());
}

// What the crosshair read last is stale once the pointer has left the plot: blank
// digits under the plain title, never a number that looks current.
void TestConsoleViews::cursorReadOutClearsWhenThePointerLeaves()
{
    ConsoleTab tab;
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    CountLCD *lcd = tab.data_display->cursor_lcd;
    // Reference images of a blank read-out and of 0, so a cleared read-out can be told from one
    // showing zero.
    lcd->display(QString());
    const QImage blank = lcd->grab().toImage();
    lcd->display(0);
    const QImage zero = lcd->grab().toImage();
    lcd->display(1747);
    // A stale cursor reading: 1747, with its time in the title.
    tab.data_display->showCursorTime(12.345);
    QCOMPARE(tab.data_display->cursor_label->text(), QStringLiteral("Cursor at 12.345 s"));

    // A Leave event sent straight to the signal plot, as when the pointer leaves it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tab.data_plot->signal_plot, &leave);

    QCOMPARE(tab.data_display->cursor_label->text(), QStringLiteral("Cursor"));
    const QImage shown = lcd->grab().toImage();
    QCOMPARE(shown, blank);
    // Blank rather than 0, which would read as a real count.
    QVERIFY(shown != zero);
}

void TestConsoleViews::plotBarButtonsStayWhereTheyAre_data()
{
    QTest::addColumn<QString>("theme");

    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

// Pausing turns "Pause View" into the shorter "Live"; the buttons after it must not
// move under the pointer.
void TestConsoleViews::plotBarButtonsStayWhereTheyAre()
{
    QFETCH(QString, theme);
    auto &app = *qobject_cast<QApplication *>(QCoreApplication::instance());
    if (theme == QLatin1String("light"))
        apply_light_theme(app);
    else
        apply_dark_theme(app);
    DataPlotWidget plot;
    plot.resize(900, 500);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    PlotViewBar *bar = plot.view_bar;
    // Runs pending events and activates the bar's layout so each geometry read reflects the
    // current button text.
    const auto positions = [bar] {
        QCoreApplication::processEvents();
        bar->layout()->activate();
        return QList<QRect> { bar->pause_button->geometry(), bar->marker_button->geometry(),
            bar->measure_button->geometry(), bar->markers_button->geometry() };
    };
    // Positions are taken first with the shorter "Live" text; they must not change when the longer
    // text returns.
    const QList<QRect> paused = [&] {
        bar->pause_button->setChecked(true);
        return positions();
    }();
    QCOMPARE(bar->pause_button->text(), QStringLiteral("Live"));

    bar->pause_button->setChecked(false);
    QCOMPARE(bar->pause_button->text(), QStringLiteral("Pause View"));
    QCOMPARE(positions(), paused);
    // Wide enough for the longer text.
    const QFontMetrics metrics = bar->pause_button->fontMetrics();
    // The pause button leaves room for "Pause View" beside its icon even while it shows "Live", so
    // its width need not change.
    QVERIFY(bar->pause_button->width() - bar->pause_button->iconSize().width()
        > metrics.horizontalAdvance(QStringLiteral("Pause View")));
}

void TestConsoleViews::centralWidgetHoldsConsoleTab()
{
    CentralWidget central;
    const auto *layout = qobject_cast<QGridLayout *>(central.layout());
    QVERIFY(layout);

    // The central widget's grid holds only the console tab, at row 0 column 0, and is its parent.
    QCOMPARE(layout->count(), 1);
    QCOMPARE(layout->itemAtPosition(0, 0)->widget(), central.console_tab);
    QCOMPARE(central.console_tab->parentWidget(), &central);
}

void TestConsoleViews::warningBox_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownTitle");

    // A null title selects the one-argument call, which must title the box "Warning".
    QTest::newRow("default title") << QString() << QStringLiteral("Warning");
    QTest::newRow("own title") << QStringLiteral("Communication Error")
                               << QStringLiteral("Communication Error");
}

void TestConsoleViews::warningBox()
{
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);
    CentralWidget central;

    // isNull, not isEmpty, tells the default row from one with a title of its own.
    if (title.isNull())
        central.showWarningDialog(QStringLiteral("Port lost."));
    else
        central.showWarningDialog(QStringLiteral("Port lost."), title);

    // The call has returned with the box still open: it does not block.
    const QList<QMessageBox *> boxes = openBoxes(central);
    QCOMPARE(boxes.size(), 1);
    QMessageBox *box = boxes.first();
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), shownTitle);
    QCOMPARE(box->text(), QStringLiteral("Port lost."));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    // The box carries a window icon of its own, checked at 32 px.
    QVERIFY(!box->windowIcon().pixmap(32).isNull());
    // Closed here so no box stays open after the case.
    box->close();
}

void TestConsoleViews::errorBoxWithoutTraceHasNoDetails()
{
    CentralWidget central;

    // Two-string form: the first string becomes the window title, the second the text.
    central.showErrorDialog(QStringLiteral("DeviceConnectionError"), QStringLiteral("No reply."));

    const QList<QMessageBox *> boxes = openBoxes(central);
    QCOMPARE(boxes.size(), 1);
    QMessageBox *box = boxes.first();
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("DeviceConnectionError"));
    QCOMPARE(box->text(), QStringLiteral("No reply."));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->detailedText(), QString());
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    // QMessageBox adds a Show Details button when detailed text is set, so a single button
    // confirms there is none.
    QCOMPARE(buttons.size(), 1);
    box->close();
}

void TestConsoleViews::errorBoxWithTraceShowsItJoined()
{
    CentralWidget central;
    // Each trace piece already ends in a newline.
    const ErrorInfo error(QStringLiteral("InvalidValueError"), QStringLiteral("Bad count."),
        { QStringLiteral("Traceback:\n"), QStringLiteral("InvalidValueError: Bad count.\n") });

    central.showErrorDialog(error);

    const QList<QMessageBox *> boxes = openBoxes(central);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first()->windowTitle(), QStringLiteral("InvalidValueError"));
    QCOMPARE(boxes.first()->text(), QStringLiteral("Bad count."));
    // The trace pieces are joined with nothing between them.
    QCOMPARE(boxes.first()->detailedText(),
        QStringLiteral("Traceback:\nInvalidValueError: Bad count.\n"));
    boxes.first()->close();
}

void TestConsoleViews::boxesAreIndependentAndCloseAway()
{
    CentralWidget central;

    // Each call opens a box of its own rather than reusing one.
    central.showWarningDialog(QStringLiteral("First"));
    central.showWarningDialog(QStringLiteral("Second"));
    QList<QMessageBox *> boxes = openBoxes(central);
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes[0]->isVisible() && boxes[1]->isVisible());

    // Escape closes the first box; QTRY waits until it has gone from the children, after which the
    // other must still be open.
    QTest::keyClick(boxes[0], Qt::Key_Escape);
    QTRY_COMPARE(openBoxes(central).size(), 1);
    QVERIFY(openBoxes(central).first()->isVisible());
}

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT test class is declared
// in this .cpp.
QTEST_MAIN(TestConsoleViews)
#include "tst_consoleviews.moc"
