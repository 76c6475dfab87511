/*
 * Tests the plot tools of DataPlotPresenter: picture export, the logarithmic count axis, typed
 * count ranges, reading and time spans, the running mean, and saved settings. The Console fixture
 * builds a control widget and a shown plot widget with a presenter on them. It feeds counts
 * through updatePlot and then redraws once. Helpers read a graph's points, a file's bytes and the
 * longest line of an SVG file. ModalDialogAnswer answers the file, size, range and warning dialogs
 * that the presenter opens modally, and nested answers are armed from inside the outer dialog's
 * callback.
 */
#include "BoundedSpinBox.h"
#include "ModalDialogAnswer.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "models/data_models/RunningMean.h"
#include "presenters/DataPlotPresenter.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/ImageSizeDialog.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotRangeDialog.h"
#include "views/console_views/PlotViewBar.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace {

// The two views and the presenter on them, as the console tab holds them.
struct Console
{
    Console()
    {
        // Shown and sized so that the plot has a real size, which export uses when no size is
        // given.
        plot.resize(700, 450);
        plot.show();
    }

    // No clock is set here, so x is the reading number, counted from 1.
    void append(const QList<qint64> &counts)
    {
        for (const qint64 count : counts)
            presenter.updatePlot(count);
        presenter.plotData();
    }

    // The presenter's stored counts, oldest first, exactly as they arrived.
    QList<qint64> buffer() const
    {
        QList<qint64> values;
        for (qsizetype index = 0; index < presenter.signal_data().size(); ++index)
            values << presenter.signal_data().at(index);
        return values;
    }

    static QList<QPointF> pointsOf(const QCPGraph &graph)
    {
        QList<QPointF> points;
        for (const QCPGraphData &point : *graph.data())
            points << QPointF(point.key, point.value);
        return points;
    }

    // Setting the box alone does not apply the length; updateDataLength does.
    void setLength(int length)
    {
        controls.data_points_box->setValue(length);
        presenter.updateDataLength();
    }

    QCPRange yRange() const { return plot.signal_plot->yAxis->range(); }

    // The two widgets are declared before the presenter, which takes their addresses when it is
    // built.
    PlotControlWidget controls;
    DataPlotWidget plot;
    DataPlotPresenter presenter { &controls, &plot };
};

// An empty result on a failed open makes a missing file fail the checks that parse its contents.
QByteArray fileContents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The most points of any line of an SVG drawing (its polylines and paths), or none when
// the drawing is no well-formed SVG.
std::optional<qsizetype> longestSvgLine(const QByteArray &drawing)
{
    // Each start element is checked: polylines by their points attribute, all others by d.
    // Elements without the attribute count zero. For example, points "1,2 3,4 5,6" count 3.
    QXmlStreamReader reader(drawing);
    bool svg = false;
    qsizetype longest = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        svg = svg || reader.name() == QLatin1String("svg");
        const QXmlStreamAttributes attributes = reader.attributes();
        const QStringView points = reader.name() == QLatin1String("polyline")
            ? attributes.value(QLatin1String("points"))
            : attributes.value(QLatin1String("d"));
        // One comma between the two coordinates of each point.
        longest = std::max(longest, points.count(QLatin1Char(',')));
    }
    // A parse error, or no svg element at all, yields nullopt rather than a count.
    if (reader.hasError() || !svg)
        return std::nullopt;
    return longest;
}

QList<qint64> rampAndNoise(int count)
{
    QList<qint64> counts;
    for (int index = 0; index < count; ++index)
        counts << 200 + index % 37 * 3 + (index * 7919) % 50;
    return counts;
}

} // namespace

class TestPlotTools : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void everyToolIsOffByDefault();
    void menuOffersTheTools();
    void writesARealPicture_data();
    void writesARealPicture();
    void exportTakesTheSuffixOfTheFilter();
    void exportAsksThePngSize();
    void exportThroughAFileSaysWhy();
    void exportWithOtherSuffixSaysWhatToType();
    void logAxisLeavesOutReadingsAtOrBelowZero();
    void logAxisCountFollowsWrapZeroAndPause();
    void typedCountRangeHoldsUntilAutomatic();
    void spanShowsTheNewestReadings();
    void timeSpanShowsTheNewestSeconds();
    void rangeDialogRefusesWhatItCannotTake();
    void runningMeanIsTheMeanOfEachWindow();
    void runningMeanOfTooFewReadingsSaysSo();
    void settingsAreRemembered();
    void badStoredRangesGiveAutomaticAxes();
};

void TestPlotTools::initTestCase()
{
    // Test mode sends QStandardPaths to test locations, and init clears QSettings before each
    // test, so stored tools never carry over between tests.
    QStandardPaths::setTestModeEnabled(true);
}

void TestPlotTools::init()
{
    StrictTest::init();
    QSettings().clear();
}

void TestPlotTools::everyToolIsOffByDefault()
{
    Console console;
    console.append({ -4, 0, 7, 9 });

    QVERIFY(!console.presenter.isLogarithmic());
    QVERIFY(!console.presenter.isMeanShown());
    QCOMPARE(console.presenter.meanWindow(), DataPlotPresenter::DEFAULT_MEAN_WINDOW);
    QCOMPARE(console.presenter.ranges(), PlotRanges());
    QVERIFY(!console.plot.mean_curve->visible());
    QVERIFY(console.plot.mean_curve->data()->isEmpty());
    QCOMPARE(console.plot.signal_plot->yAxis->scaleType(), QCPAxis::stLinear);
    QCOMPARE(console.plot.note(), QString());
    // With no tool on, the curve is the raw counts at reading numbers 1 to 4.
    QCOMPARE(Console::pointsOf(*console.plot.data_curve),
        QList<QPointF>({ { 1, -4 }, { 2, 0 }, { 3, 7 }, { 4, 9 } }));
}

void TestPlotTools::menuOffersTheTools()
{
    const Console console;
    const QList<QAction *> menu = console.plot.signal_plot->viewMenu()->actions();
    const QList<QAction *> yMenu = console.plot.signal_plot->axisMenu(Qt::Vertical)->actions();

    // The export, range, mean and mean-window actions are in the plot's view menu, and the log
    // action is in the vertical axis menu.
    for (QAction *action : { console.plot.export_action, console.plot.ranges_action,
             console.plot.mean_action, console.plot.mean_window_action })
        QVERIFY2(menu.contains(action), qPrintable(action->text()));
    QVERIFY(yMenu.contains(console.plot.log_action));
    QVERIFY(console.plot.log_action->isCheckable());
    QVERIFY(console.plot.mean_action->isCheckable());
}

void TestPlotTools::writesARealPicture_data()
{
    QTest::addColumn<PlotImage::Format>("format");
    QTest::addColumn<QSize>("size");

    QTest::newRow("PNG, the plot's size") << PlotImage::Format::Png << QSize();
    QTest::newRow("PNG, a typed size") << PlotImage::Format::Png << QSize(1600, 900);
    QTest::newRow("SVG") << PlotImage::Format::Svg << QSize();
    QTest::newRow("PDF") << PlotImage::Format::Pdf << QSize();
}

void TestPlotTools::writesARealPicture()
{
    QFETCH(PlotImage::Format, format);
    QFETCH(QSize, size);
    Console console;
    // 5000 readings with the mean shown, so the picture holds both curves and enough points to
    // test the reduction.
    console.setLength(5000);
    console.append(rampAndNoise(5000));
    console.presenter.setMeanShown(true);
    // An invalid size stands for the plot's own size.
    if (!size.isValid())
        size = console.plot.signal_plot->size();
    const QList<QPointF> shownCurve = Console::pointsOf(*console.plot.data_curve);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plot.") + PlotImage::suffix(format));

    // An empty string from writeImage means success.
    QCOMPARE(console.presenter.writeImage(path, format, size), QString());

    const QByteArray written = fileContents(path);
    switch (format) {
    case PlotImage::Format::Png: {
        const QImage image = QImage::fromData(written, "PNG");
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        // The curve is in it: more than the background and the frame.
        QSet<QRgb> colours;
        // Sampling every third pixel is enough. More than three colours means the picture holds
        // more than the background and the frame.
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 3, qPrintable(QString::number(colours.size())));
        break;
    }
    case PlotImage::Format::Svg: {
        // The counts' curve, reduced to a few points per pixel column, is one line.
        const std::optional<qsizetype> longest = longestSvgLine(written);
        QVERIFY(longest);
        // Even reduced, the curve keeps more points than the picture is wide.
        QVERIFY2(*longest > size.width(), qPrintable(QString::number(*longest)));
        break;
    }
    case PlotImage::Format::Pdf:
        // The file has a PDF header and trailer, and is more than 2000 bytes, so it is more than
        // an empty page.
        QVERIFY(written.startsWith("%PDF-"));
        QVERIFY2(written.size() > 2000, qPrintable(QString::number(written.size())));
        QVERIFY(written.trimmed().endsWith("%%EOF"));
        break;
    }
    // The screen's curve is back as it was.
    QCOMPARE(Console::pointsOf(*console.plot.data_curve), shownCurve);
}

void TestPlotTools::exportTakesTheSuffixOfTheFilter()
{
    Console console;
    console.append({ 3, 5, 4 });
    QTemporaryDir folder;
    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    // The path has no suffix and the SVG filter is chosen, so the file must come out as run1.svg.
    // The folder is then remembered as save_dir.
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(
        folder.filePath(QStringLiteral("run1")), [](QFileDialog *dialog) {
            dialog->selectNameFilter(PlotImage::filter(PlotImage::Format::Svg));
        }));

    console.plot.export_action->trigger();

    QVERIFY(answer.answered());
    const QString path = folder.filePath(QStringLiteral("run1.svg"));
    QVERIFY(longestSvgLine(fileContents(path)));
    QCOMPARE(message.count(), 1);
    QCOMPARE(message.at(0).at(0).toString(), QStringLiteral("Plot exported to ") + path);
    QCOMPARE(console.presenter.save_dir(), QDir(folder.path()).absolutePath());
}

void TestPlotTools::exportAsksThePngSize()
{
    Console console;
    console.append({ 3, 5, 4 });
    QTemporaryDir folder;
    std::optional<ModalDialogAnswer> sizeAnswer;
    QSize proposed;
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(
        folder.filePath(QStringLiteral("run2")), [&](QFileDialog *dialog) {
            dialog->selectNameFilter(PlotImage::filter(PlotImage::Format::Png));
            // The size dialog's answer is armed only once the file dialog is up, since the size
            // dialog opens after it. The proposed size is the plot's size; 321 by 123 is typed
            // over it.
            sizeAnswer.emplace([&](QWidget *widget) {
                auto *sizeDialog = qobject_cast<ImageSizeDialog *>(widget);
                QVERIFY(sizeDialog);
                proposed = sizeDialog->imageSize();
                sizeDialog->width_box->setValue(321);
                sizeDialog->height_box->setValue(123);
                sizeDialog->accept();
            });
        }));

    console.plot.export_action->trigger();

    QVERIFY(answer.answered());
    QVERIFY(sizeAnswer->answered());
    QCOMPARE(proposed, console.plot.signal_plot->size());
    const QImage image
        = QImage::fromData(fileContents(folder.filePath(QStringLiteral("run2.png"))));
    QCOMPARE(image.size(), QSize(321, 123));
}

// A folder that is a regular file cannot hold the picture: the user is told why, and
// no file appears.
void TestPlotTools::exportThroughAFileSaysWhy()
{
    Console console;
    console.append({ 3, 5, 4 });
    QTemporaryDir folder;
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = folder.filePath(QStringLiteral("blocker/plot.pdf"));

    // Writing directly reports the error text and creates no file. The dialog path must then show
    // that same text together with the native path.
    const QString direct = console.presenter.writeImage(path, PlotImage::Format::Pdf, { 400, 300 });
    QVERIFY(!direct.isEmpty());
    QVERIFY(!QFileInfo::exists(path));

    QSignalSpy message(&console.presenter, &DataPlotPresenter::message_signal);
    std::optional<ModalDialogAnswer> warning;
    QString warningText;
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(path, [&](QFileDialog *) {
        warning.emplace(ModalDialogAnswer::pressButton(
            QMessageBox::Ok, [&](QMessageBox *box) { warningText = box->text(); }));
    }));
    // The failed export logs a warning naming plot.pdf, and ignoreMessage declares it expected.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("plot\\.pdf")));

    console.plot.export_action->trigger();

    QVERIFY(answer.answered());
    QVERIFY(warning && warning->answered());
    QVERIFY2(warningText.contains(QDir::toNativeSeparators(path)), qPrintable(warningText));
    QVERIFY2(warningText.contains(direct), qPrintable(warningText));
    QCOMPARE(message.count(), 1);
    QVERIFY(message.at(0).at(0).toString().startsWith(QStringLiteral("Error exporting the plot")));
    QVERIFY(!QFileInfo::exists(path));
}

void TestPlotTools::exportWithOtherSuffixSaysWhatToType()
{
    Console console;
    console.append({ 1 });
    QTemporaryDir folder;
    std::optional<ModalDialogAnswer> warning;
    QString warningText;
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(
        folder.filePath(QStringLiteral("plot.jpg")), [&](QFileDialog *) {
            warning.emplace(ModalDialogAnswer::pressButton(
                QMessageBox::Ok, [&](QMessageBox *box) { warningText = box->text(); }));
        }));

    // A .jpg name is refused with a warning that lists the accepted suffixes, and nothing is
    // written.
    console.presenter.exportImage();

    QVERIFY(answer.answered());
    QVERIFY(warning && warning->answered());
    QVERIFY2(warningText.contains(QStringLiteral(".png, .svg or .pdf")), qPrintable(warningText));
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestPlotTools::logAxisLeavesOutReadingsAtOrBelowZero()
{
    Console console;
    console.append({ 5, -3, 0, 80, 12 });
    QSignalSpy cursor(&console.presenter, &DataPlotPresenter::cursor_signal);

    console.plot.log_action->trigger();

    QVERIFY(console.presenter.isLogarithmic());
    QCOMPARE(console.plot.signal_plot->yAxis->scaleType(), QCPAxis::stLogarithmic);
    // Readings at or below 0 stay in the curve as NaN, so they leave gaps and are counted in the
    // note.
    const QList<QPointF> curve = Console::pointsOf(*console.plot.data_curve);
    QCOMPARE(curve.size(), 5);
    QCOMPARE(curve[0], QPointF(1, 5));
    QVERIFY(std::isnan(curve[1].y()));
    QVERIFY(std::isnan(curve[2].y()));
    QCOMPARE(curve[3], QPointF(4, 80));
    QCOMPARE(curve[4], QPointF(5, 12));
    QCOMPARE(console.plot.note(), QStringLiteral("2 readings ≤ 0 not drawn on the log axis"));
    // Fitted to what it draws.
    QVERIFY(console.yRange().lower > 0);
    QVERIFY(console.yRange().lower <= 5);
    QVERIFY(console.yRange().upper >= 80);
    // The readings and what the crosshair reads are the counts themselves.
    QCOMPARE(console.buffer(), QList<qint64>({ 5, -3, 0, 80, 12 }));
    // At x = 2 the cursor reports -3, the raw count, not the log view.
    console.presenter.getCursorPosition(QPointF(2, 1));
    QCOMPARE(cursor.constLast().at(0).toInt(), -3);

    // Turning the log axis off restores the linear axis, clears the note and gives back every raw
    // count.
    console.plot.log_action->trigger();

    QCOMPARE(console.plot.signal_plot->yAxis->scaleType(), QCPAxis::stLinear);
    QCOMPARE(console.plot.note(), QString());
    QCOMPARE(Console::pointsOf(*console.plot.data_curve),
        QList<QPointF>({ { 1, 5 }, { 2, -3 }, { 3, 0 }, { 4, 80 }, { 5, 12 } }));
}

void TestPlotTools::logAxisCountFollowsWrapZeroAndPause()
{
    Console console;
    // The ring holds 10 readings. 0 and -1 are the two at or below 0.
    console.setLength(10);
    console.presenter.setLogarithmic(true);
    console.append({ 0, -1, 4, 5, 6, 7, 8, 9, 10, 11 });
    QCOMPARE(console.presenter.nonPositiveCount(), 2);

    // The two leave the ring.
    console.append({ 12, 13 });
    QCOMPARE(console.presenter.nonPositiveCount(), 0);
    QCOMPARE(console.plot.note(), QString());

    // Zeroed against 9: 4 to 9 are now at or below 0.
    console.presenter.setZero(9);
    QCOMPARE(console.presenter.nonPositiveCount(), 6);
    QCOMPARE(console.plot.note(), QStringLiteral("6 readings ≤ 0 not drawn on the log axis"));

    // Paused, the note is of the paused readings, whatever comes meanwhile.
    console.presenter.setPaused(true);
    console.append({ 100, 100, 100 });
    console.presenter.plotData();
    // While paused, the count stays on the paused view.
    QCOMPARE(console.presenter.nonPositiveCount(), 6);
    console.presenter.setPaused(false);
    console.presenter.plotData();
    // After unpausing, the ring holds 7 to 13 and three 100s. Of these, 7, 8 and 9 fall at or
    // below 0 after zeroing, which gives 3.
    QCOMPARE(console.presenter.nonPositiveCount(), 3);
    QCOMPARE(console.plot.note(), QStringLiteral("3 readings ≤ 0 not drawn on the log axis"));

    console.presenter.resetPlot();
    QCOMPARE(console.presenter.nonPositiveCount(), 0);
}

void TestPlotTools::typedCountRangeHoldsUntilAutomatic()
{
    Console console;
    console.append({ 10, 20, 30 });
    PlotRanges ranges;
    ranges.counts = PlotRanges::CountRange { -5, 50 };

    console.presenter.setRanges(ranges);
    // 500 and -200 fall outside the typed range, yet the range holds and auto-ranging stays off.
    console.append({ 500, -200 });

    QCOMPARE(console.yRange(), QCPRange(-5, 50));
    QVERIFY(!console.plot.signal_plot->isAutoRange(Qt::Vertical));
    // Through a pause and back.
    console.presenter.setPaused(true);
    console.presenter.setPaused(false);
    console.presenter.plotData();
    QCOMPARE(console.yRange(), QCPRange(-5, 50));

    // "View All" is automatic again, and forgets the typed range.
    console.plot.signal_plot->viewMenu()->actions().constFirst()->trigger();
    console.presenter.plotData();
    QVERIFY(!console.presenter.ranges().counts);
    QVERIFY(console.yRange().lower <= -200);
    QVERIFY(console.yRange().upper >= 500);
}

void TestPlotTools::spanShowsTheNewestReadings()
{
    Console console;
    // Large counts first, then a quiet stretch of 110 readings from 10 to 19.
    QList<qint64> counts;
    for (int index = 0; index < 400; ++index)
        counts << (index < 290 ? 5000 : 10 + index % 10);
    console.append(counts);
    PlotRanges ranges;
    ranges.reading_span = 100;

    console.presenter.setRanges(ranges);

    // A span of 100 ends at the newest reading, 400, so it runs from 300 to 400.
    QCOMPARE(console.plot.signal_plot->xAxis->range(), QCPRange(300, 400));
    // The count axis fits the quiet stretch in view, not the large counts before it.
    QVERIFY(console.yRange().lower <= 10);
    QVERIFY2(console.yRange().upper < 100, qPrintable(QString::number(console.yRange().upper)));
    console.append({ 11, 12 });
    // Two more readings move the window with them, to 302 to 402.
    QCOMPARE(console.plot.signal_plot->xAxis->range(), QCPRange(302, 402));
}

void TestPlotTools::timeSpanShowsTheNewestSeconds()
{
    Console console;
    qint64 now = 0;
    console.presenter.setClock([&now] { return now; });
    // 50 readings every 200 ms: the first at 200 ms and the last at 10 000 ms.
    for (int index = 0; index < 50; ++index) {
        now += 200;
        console.presenter.updatePlot(100 + index);
    }
    console.plot.view_bar->x_axis_box->setCurrentIndex(PlotViewBar::TIME_ENTRY);
    PlotRanges ranges;
    ranges.time_span = 2.5;
    // The reading span belongs to the other mode.
    ranges.reading_span = 3;

    console.presenter.setRanges(ranges);

    const QCPRange x = console.plot.signal_plot->xAxis->range();
    // Seconds count from the first reading, so the newest is at (10 000 - 200) / 1000 = 9.8 s. A
    // 2.5 s span starts at 7.3 s, and the reading span is ignored in time mode.
    QCOMPARE(x.upper, 9.8);
    QCOMPARE(x.lower, 9.8 - 2.5);
}

void TestPlotTools::rangeDialogRefusesWhatItCannotTake()
{
    Console console;
    console.append({ 1, 2, 3 });
    QString refusal;
    bool stayedOpen = false;
    const ModalDialogAnswer answer([&](QWidget *widget) {
        auto *dialog = qobject_cast<PlotRangeDialog *>(widget);
        QVERIFY(dialog);
        dialog->minimum_field->setText(QStringLiteral("10"));
        dialog->maximum_field->setText(QStringLiteral("5"));
        // A refused OK leaves the dialog open with the reason shown. The second OK, with 50 and a
        // span of 2, is taken and applied to the axis.
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        stayedOpen = dialog->isVisible();
        refusal = dialog->message_label->text();
        dialog->maximum_field->setText(QStringLiteral("50"));
        dialog->reading_span_field->setText(QStringLiteral("2"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });

    console.plot.ranges_action->trigger();

    QVERIFY(answer.answered());
    QVERIFY(stayedOpen);
    QCOMPARE(refusal, QStringLiteral("The minimum count (10) must be below the maximum (5)."));
    QCOMPARE(console.presenter.ranges().counts, PlotRanges::CountRange({ 10, 50 }));
    QCOMPARE(console.presenter.ranges().reading_span, 2.0);
    QCOMPARE(console.yRange(), QCPRange(10, 50));
}

void TestPlotTools::runningMeanIsTheMeanOfEachWindow()
{
    Console console;
    const QList<qint64> counts { 4, 8, -6, 10, 3, 3, 0, 21 };
    console.append(counts);
    console.presenter.setMeanWindow(3);

    console.plot.mean_action->trigger();

    QVERIFY(console.plot.mean_curve->visible());
    QList<QPointF> expected;
    // The mean's points start at the third reading, at x = last + 1. The first is (4 + 8 - 6) / 3
    // = 2, at x = 3.
    for (int last = 2; last < counts.size(); ++last)
        expected << QPointF(
            last + 1, double(counts[last - 2] + counts[last - 1] + counts[last]) / 3);
    QCOMPARE(Console::pointsOf(*console.plot.mean_curve), expected);
    QCOMPARE(console.plot.note(), QString());
    // The counts' curve is as it was.
    QCOMPARE(Console::pointsOf(*console.plot.data_curve).size(), counts.size());

    // Turning the mean off hides its curve and empties it.
    console.plot.mean_action->trigger();

    QVERIFY(!console.plot.mean_curve->visible());
    QVERIFY(console.plot.mean_curve->data()->isEmpty());
}

void TestPlotTools::runningMeanOfTooFewReadingsSaysSo()
{
    Console console;
    console.append({ 1, 2 });
    console.presenter.setMeanWindow(5);
    console.presenter.setMeanShown(true);

    // A window of 5 over two readings draws nothing and says so. After five readings the mean has
    // one point: (1 + 2 + 3 + 4 + 5) / 5 = 3, at x = 5.
    QVERIFY(console.plot.mean_curve->data()->isEmpty());
    QCOMPARE(console.plot.note(), QStringLiteral("Running mean: fewer than 5 readings"));

    console.append({ 3, 4, 5 });
    QCOMPARE(Console::pointsOf(*console.plot.mean_curve), QList<QPointF>({ { 5, 3 } }));
    QCOMPARE(console.plot.note(), QString());
}

void TestPlotTools::settingsAreRemembered()
{
    {
        Console console;
        console.presenter.setLogarithmic(true);
        PlotRanges ranges;
        ranges.counts = PlotRanges::CountRange { 0.5, 2e4 };
        ranges.reading_span = 250;
        ranges.time_span = 12.5;
        console.presenter.setRanges(ranges);
        console.presenter.setMeanWindow(4321);
        console.presenter.setMeanShown(true);
        console.presenter.writePlotConfig();
    }
    Console console;

    console.presenter.readPlotConfig();

    QVERIFY(console.presenter.isLogarithmic());
    QVERIFY(console.plot.log_action->isChecked());
    QCOMPARE(console.presenter.ranges().counts, PlotRanges::CountRange({ 0.5, 2e4 }));
    QCOMPARE(console.presenter.ranges().reading_span, 250.0);
    QCOMPARE(console.presenter.ranges().time_span, 12.5);
    QCOMPARE(console.yRange(), QCPRange(0.5, 2e4));
    QVERIFY(console.presenter.isMeanShown());
    QVERIFY(console.plot.mean_action->isChecked());
    QCOMPARE(console.presenter.meanWindow(), 4321);
}

void TestPlotTools::badStoredRangesGiveAutomaticAxes()
{
    QSettings settings;
    settings.beginGroup(DataPlotPresenter::SETTINGS_GROUP);
    // The stored minimum is above the maximum and the mean window is far too long. Reading them
    // gives automatic ranges, a warning containing "must be below", and the window clamped to
    // LONGEST_WINDOW.
    settings.setValue(DataPlotPresenter::COUNT_MINIMUM_KEY, QStringLiteral("9"));
    settings.setValue(DataPlotPresenter::COUNT_MAXIMUM_KEY, QStringLiteral("3"));
    settings.setValue(DataPlotPresenter::MEAN_WINDOW_KEY, 10'000'000);
    settings.endGroup();
    Console console;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("must be below")));

    console.presenter.readPlotConfig();

    QCOMPARE(console.presenter.ranges(), PlotRanges());
    QVERIFY(console.plot.signal_plot->isAutoRange(Qt::Vertical));
    QCOMPARE(console.presenter.meanWindow(), int(RunningMean::LONGEST_WINDOW));
}

QTEST_MAIN(TestPlotTools)
#include "tst_plottools.moc"
