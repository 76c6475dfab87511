#include "BoundedSpinBox.h"
#include "SingleYPlot.h"
#include "StrictTest.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/StatisticsPresenter.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotViewBar.h"
#include "views/console_views/StatisticsPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {

// The console tab's plot with its presenter and the statistics of it; each reading
// comes 250 ms after the one before.
struct Console
{
    Console()
    {
        plot.setClock([this] { return now; });
        tab.resize(1200, 760);
        tab.show();
    }

    void append(qint64 count)
    {
        now += 250;
        plot.updatePlot(count);
    }

    void setLength(int length)
    {
        tab.plot_controls->data_points_box->setValue(length);
        plot.updateDataLength();
    }

    // Selects by reading number, as a drag from just after reading `from` to just
    // before reading `to` + 1 would.
    void select(qint64 from, qint64 to)
    {
        emit tab.data_plot->signal_plot->stretchSelected(double(from) - 0.4, double(to) + 0.4);
        draw();
    }

    void draw()
    {
        plot.plotData();
        tab.data_plot->signal_plot->replot();
    }

    // The panel's figures by name: the number before the unit.
    QMap<QString, QString> figures() const
    {
        QMap<QString, QString> figures;
        for (const QString &line : tab.statistics_panel->lines()) {
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            figures.insert(line.left(colon), line.mid(colon + 2).section(' ', 0, 0));
        }
        return figures;
    }

    ConsoleTab tab;
    DataPlotPresenter plot { tab.plot_controls, tab.data_plot };
    StatisticsPresenter statistics { tab.data_plot, tab.statistics_panel, &plot };
    qint64 now = 0;
};

// Within what rounding to `decimals` places leaves.
void verifyShown(const QString &shown, long double direct, int decimals)
{
    bool isNumber = false;
    const double value = shown.toDouble(&isNumber);
    QVERIFY2(isNumber, qPrintable(shown));
    const long double allowed = 0.5L * std::pow(10.0L, -decimals) + 1e-9L * std::fabs(direct);
    QVERIFY2(std::fabs(value - direct) <= allowed,
        qPrintable(
            QStringLiteral("shown %1, computed %2").arg(shown).arg(double(direct), 0, 'g', 17)));
}

} // namespace

class TestStatisticsPresenter : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void copiesWhatThePanelShows();
    void figuresAgreeWithADirectComputation_data();
    void figuresAgreeWithADirectComputation();
    void withoutASelectionTheViewIsMeasured_data();
    void withoutASelectionTheViewIsMeasured();
    void selectionStaysOnItsReadings();
    void shiftDragMeasuresAndAClickClears();
    void nothingToMeasureSaysSo();
    void ratioNeedsOneKnownBaseline();
    void zeroToMeanAsksForTheMeanOfTheDetectorsCounts_data();
    void zeroToMeanAsksForTheMeanOfTheDetectorsCounts();
};

void TestStatisticsPresenter::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestStatisticsPresenter::init()
{
    StrictTest::init();
    QSettings().clear();
}

void TestStatisticsPresenter::copiesWhatThePanelShows()
{
    Console console;
    console.plot.setBaseline(0);
    for (const qint64 count : { 100, 2, 4, 4, 4, 5, 5, 7, 9, 100 })
        console.append(count);
    console.tab.data_plot->view_bar->measure_button->click();
    console.select(2, 9);

    console.tab.statistics_panel->copy_button->click();

    // Mean 5, sample variance 32 / 7.
    const QString expected = QStringLiteral("Selection: 0.250 s to 2.000 s\n"
                                            "Readings: 8\n"
                                            "Time span: 1.750 s\n"
                                            "Mean: 5.00 counts\n"
                                            "Standard deviation: 2.14 counts\n"
                                            "Standard error: 0.756 counts\n"
                                            "Minimum: 2 counts\n"
                                            "Maximum: 9 counts\n"
                                            "Variance / mean: 0.914\n");
    QCOMPARE(QApplication::clipboard()->text(), expected);
    QCOMPARE(console.statistics.text(), expected);
    QCOMPARE(console.tab.statistics_panel->scope(), expected.section('\n', 0, 0));
}

void TestStatisticsPresenter::figuresAgreeWithADirectComputation_data()
{
    QTest::addColumn<quint32>("seed");

    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

void TestStatisticsPresenter::figuresAgreeWithADirectComputation()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    Console console;
    const auto counts = [&](int readings, qint64 level, int spread) {
        for (int index = 0; index < readings; ++index)
            console.append(level + random.bounded(-spread, spread + 1));
    };
    // Wrapped many times, zeroed and shortened, as a day's measurement might be: the
    // ring then holds zeroed counts around 0 (negative means among them) and, newest,
    // counts near the detector's largest. The detector took a baseline off them all.
    const qint64 baseline = 250;
    console.plot.setBaseline(int(baseline));
    console.setLength(5000);
    counts(60'000, 1'800, 120);
    console.plot.setZero(1'800);
    counts(1'500, 0, 40);
    console.setLength(4000);
    counts(1'000, 16'000'000, 4000);
    console.tab.data_plot->view_bar->measure_button->click();
    const SignalBuffer &data = console.plot.signal_data();

    for (int round = 0; round < 20; ++round) {
        const qsizetype first = random.bounded(data.size());
        const qsizetype last = first + random.bounded(data.size() - first);
        console.select(first + 1, last + 1);

        long double sum = 0;
        qint64 minimum = data.at(first);
        qint64 maximum = minimum;
        for (qsizetype position = first; position <= last; ++position) {
            sum += data.at(position);
            minimum = std::min(minimum, data.at(position));
            maximum = std::max(maximum, data.at(position));
        }
        const qsizetype count = last - first + 1;
        const long double mean = sum / count;
        long double squares = 0;
        for (qsizetype position = first; position <= last; ++position)
            squares += (data.at(position) - mean) * (data.at(position) - mean);
        const QMap<QString, QString> shown = console.figures();
        QCOMPARE(shown.value(QStringLiteral("Readings")), QString::number(count));
        QCOMPARE(shown.value(QStringLiteral("Time span")),
            QString::number(double(data.timeAt(last) - data.timeAt(first)) / 1000.0, 'f', 3));
        QCOMPARE(shown.value(QStringLiteral("Minimum")), QString::number(minimum));
        QCOMPARE(shown.value(QStringLiteral("Maximum")), QString::number(maximum));
        verifyShown(shown.value(QStringLiteral("Mean")), mean, 2);
        if (count < 2) {
            QCOMPARE(shown.value(QStringLiteral("Standard deviation")), QStringLiteral("n/a"));
            continue;
        }
        const long double variance = squares / (count - 1);
        verifyShown(shown.value(QStringLiteral("Standard deviation")), std::sqrt(variance), 2);
        verifyShown(shown.value(QStringLiteral("Standard error")), std::sqrt(variance / count), 3);
        // Of the counts as the detector had them before it took its baseline off and
        // the console its zero offset.
        const qint64 offset = console.plot.zeroOffset();
        QCOMPARE(offset, 1'800);
        long double absoluteSum = 0;
        for (qsizetype position = first; position <= last; ++position)
            absoluteSum += data.at(position) + offset + baseline;
        const long double absoluteMean = absoluteSum / count;
        long double absoluteSquares = 0;
        for (qsizetype position = first; position <= last; ++position) {
            const long double deviation = data.at(position) + offset + baseline - absoluteMean;
            absoluteSquares += deviation * deviation;
        }
        verifyShown(shown.value(QStringLiteral("Variance / mean")),
            absoluteSquares / (count - 1) / absoluteMean, 3);
    }
}

void TestStatisticsPresenter::withoutASelectionTheViewIsMeasured_data()
{
    QTest::addColumn<bool>("time");

    QTest::newRow("reading") << false;
    QTest::newRow("time") << true;
}

void TestStatisticsPresenter::withoutASelectionTheViewIsMeasured()
{
    QFETCH(bool, time);
    Console console;
    for (qint64 count = 1; count <= 1000; ++count)
        console.append(count);
    if (time)
        console.tab.data_plot->view_bar->x_axis_box->setCurrentIndex(PlotViewBar::TIME_ENTRY);
    console.tab.data_plot->view_bar->measure_button->click();
    SingleYPlot &plot = *console.tab.data_plot->signal_plot;

    console.draw();
    QCOMPARE(console.figures().value(QStringLiteral("Readings")), QStringLiteral("1000"));
    QCOMPARE(console.tab.statistics_panel->scope(), QStringLiteral("View: 0.000 s to 249.750 s"));

    // The readings 101 to 200 in view.
    plot.setAutoRange(Qt::Horizontal, false);
    const SampleAxis axis = console.plot.axis();
    plot.xAxis->setRange(axis.x(100) - 0.1, axis.x(199) + 0.1);
    console.draw();

    QCOMPARE(console.figures().value(QStringLiteral("Readings")), QStringLiteral("100"));
    QCOMPARE(console.figures().value(QStringLiteral("Mean")), QStringLiteral("150.50"));
    QCOMPARE(console.tab.statistics_panel->scope(), QStringLiteral("View: 25.000 s to 49.750 s"));
}

void TestStatisticsPresenter::selectionStaysOnItsReadings()
{
    Console console;
    console.setLength(100);
    for (qint64 count = 1; count <= 100; ++count)
        console.append(count);
    console.tab.data_plot->view_bar->measure_button->click();
    console.select(11, 20);
    QCOMPARE(console.figures().value(QStringLiteral("Mean")), QStringLiteral("15.50"));

    for (qint64 count = 101; count <= 105; ++count)
        console.append(count);
    console.draw();
    QCOMPARE(console.figures().value(QStringLiteral("Readings")), QStringLiteral("10"));
    QCOMPARE(console.figures().value(QStringLiteral("Mean")), QStringLiteral("15.50"));

    // The readings 11 to 15 leave the ring.
    for (qint64 count = 106; count <= 115; ++count)
        console.append(count);
    console.draw();
    QCOMPARE(console.figures().value(QStringLiteral("Readings")), QStringLiteral("5"));
    QCOMPARE(console.figures().value(QStringLiteral("Mean")), QStringLiteral("18.00"));
    QVERIFY(console.tab.statistics_panel->scope().startsWith(
        QStringLiteral("Selection, its oldest readings gone from the plot")));

    for (qint64 count = 116; count <= 125; ++count)
        console.append(count);
    console.draw();
    QCOMPARE(console.figures().value(QStringLiteral("Readings")), QStringLiteral("100"));
    QVERIFY(console.tab.statistics_panel->scope().startsWith(QStringLiteral("View: ")));
}

void TestStatisticsPresenter::shiftDragMeasuresAndAClickClears()
{
    Console console;
    for (qint64 count = 1; count <= 100; ++count)
        console.append(count);
    console.draw();
    SingleYPlot &plot = *console.tab.data_plot->signal_plot;
    const int top = plot.axisRect()->rect().center().y();
    const auto at = [&](double x) { return QPoint(int(plot.xAxis->coordToPixel(x)), top); };

    QTest::mousePress(&plot, Qt::LeftButton, Qt::ShiftModifier, at(40.5));
    QTest::mouseMove(&plot, at(60.5));
    QTest::mouseRelease(&plot, Qt::LeftButton, Qt::ShiftModifier, at(60.5));
    console.draw();

    QVERIFY(console.tab.data_plot->view_bar->measure_button->isChecked());
    QVERIFY(console.tab.statistics_panel->isVisible());
    QCOMPARE(console.figures().value(QStringLiteral("Readings")), QStringLiteral("20"));
    QCOMPARE(console.figures().value(QStringLiteral("Mean")), QStringLiteral("50.50"));

    QTest::mouseClick(&plot, Qt::LeftButton, {}, at(20));
    console.draw();
    QVERIFY(!console.statistics.selection());
    QCOMPARE(console.figures().value(QStringLiteral("Readings")), QStringLiteral("100"));

    console.tab.data_plot->view_bar->measure_button->click();
    QVERIFY(!console.tab.statistics_panel->isVisible());
    QVERIFY(!plot.isSelectingStretches());
}

void TestStatisticsPresenter::nothingToMeasureSaysSo()
{
    Console console;

    console.tab.data_plot->view_bar->measure_button->click();
    console.draw();

    QCOMPARE(console.tab.statistics_panel->scope(), QStringLiteral("View: no readings"));
    const QMap<QString, QString> shown = console.figures();
    QCOMPARE(shown.value(QStringLiteral("Readings")), QStringLiteral("0"));
    for (const char *name : { "Time span", "Mean", "Standard deviation", "Standard error",
             "Minimum", "Maximum", "Variance / mean" })
        QCOMPARE(shown.value(QString::fromLatin1(name)), QStringLiteral("n/a"));
}

void TestStatisticsPresenter::ratioNeedsOneKnownBaseline()
{
    Console console;
    const auto ratioTip = [&console] {
        for (const QLabel *label : console.tab.statistics_panel->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Variance / mean"))
                return label->toolTip();
        return QString();
    };
    for (const qint64 count : { 10, 14, 12 })
        console.append(count);
    console.tab.data_plot->view_bar->measure_button->click();
    console.draw();
    QCOMPARE(console.figures().value(QStringLiteral("Variance / mean")), QStringLiteral("\u2014"));
    QVERIFY2(ratioTip().contains(QStringLiteral("not known")), qPrintable(ratioTip()));

    console.plot.setBaseline(100);
    for (const qint64 count : { 10, 14, 12 })
        console.append(count);
    console.plot.setBaseline(90);
    for (const qint64 count : { 20, 24, 22 })
        console.append(count);

    console.select(4, 6);
    // Absolute counts 110, 114, 112: variance 4, mean 112.
    QCOMPARE(console.figures().value(QStringLiteral("Variance / mean")), QStringLiteral("0.036"));
    QVERIFY(ratioTip().contains(QStringLiteral("absolute counts")));
    console.select(7, 9);
    QCOMPARE(console.figures().value(QStringLiteral("Variance / mean")), QStringLiteral("0.036"));
    console.select(5, 8);
    QCOMPARE(console.figures().value(QStringLiteral("Variance / mean")), QStringLiteral("\u2014"));
    QVERIFY2(ratioTip().contains(QStringLiteral("changed")), qPrintable(ratioTip()));
    // The other figures stay those of the counts as shown.
    QCOMPARE(console.figures().value(QStringLiteral("Mean")), QStringLiteral("17.50"));
    console.select(2, 5);
    QCOMPARE(console.figures().value(QStringLiteral("Variance / mean")), QStringLiteral("\u2014"));
}

void TestStatisticsPresenter::zeroToMeanAsksForTheMeanOfTheDetectorsCounts_data()
{
    QTest::addColumn<qint64>("zero");
    QTest::addColumn<qint64>("offset");

    // Counts 100, 101, 104 and 130: the mean of the first three is 101.67.
    QTest::newRow("zero off") << qint64(0) << qint64(102);
    QTest::newRow("zeroed before") << qint64(100) << qint64(102);
    QTest::newRow("zeroed above the mean") << qint64(120) << qint64(102);
}

void TestStatisticsPresenter::zeroToMeanAsksForTheMeanOfTheDetectorsCounts()
{
    QFETCH(qint64, zero);
    QFETCH(qint64, offset);
    Console console;
    for (const qint64 count : { 100, 101, 104, 130 })
        console.append(count);
    if (zero != 0)
        console.plot.setZero(zero);
    QSignalSpy asked(&console.statistics, &StatisticsPresenter::zero_to_signal);
    QPushButton *button = console.tab.statistics_panel->zero_button;
    console.tab.data_plot->view_bar->measure_button->click();
    console.select(1, 3);

    button->click();

    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).value<qint64>(), offset);
    console.plot.resetPlot();
    console.draw();
    QVERIFY(!button->isEnabled());
}

QTEST_MAIN(TestStatisticsPresenter)
#include "tst_statisticspresenter.moc"
