/*
 * Measures the baseline console. A local class holds a bounded deque of counts, a plain QCPGraph
 * drawn in place of the tab's curve, and the tab's read-outs. Each reading is appended, all x and
 * y values are rebuilt, the plot is replotted and the deque is rescanned for its extremes. run
 * first fills the deque to its length without drawing, then times each reading together with the
 * events it causes. It returns the length, the reading count, the median and 99th-percentile
 * milliseconds and the peak resident memory as JSON.
 */
#include "LiteralBench.h"

#include "Durations.h"
#include "ProcessMemory.h"
#include "ShownTab.h"
#include "SimulatedSensor.h"
#include "SingleYPlot.h"
#include "views/console_views/CountLCD.h"
#include "views/console_views/DataDisplay.h"
#include "views/console_views/DataPlotWidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <deque>

namespace {

// Outside the detector's count range: no maximum and no minimum yet.
constexpr qint64 NO_MAXIMUM = -100000000;
constexpr qint64 NO_MINIMUM = 100000000;

// The read-outs and the plot of the console's tab, driven as written.
class LiteralConsole
{
public:
    // The graph is added to the tab's own plot widget, so it is painted at the same size as the
    // console's curve.
    LiteralConsole(int length, const QSize &plotSize)
        : m_length(length)
        , m_tab(plotSize)
        , m_plot(m_tab.plotWidget())
        , m_display(*m_tab.data_display)
        , m_curve(m_plot.addGraph())
    {
        // The tab's curve is hidden, so only this graph is painted, and it takes the same pen.
        m_tab.data_plot->data_curve->setVisible(false);
        m_curve->setPen(m_tab.data_plot->data_curve->pen());
        m_curve->setAntialiased(false);
    }

    void fill(qsizetype count, SimulatedSensor &sensor)
    {
        for (qsizetype index = 0; index < count; ++index)
            append(sensor.count());
    }

    // Before the first reading the extremes hold the sentinels, which are never in the buffer, so
    // both scans run and both read-outs are filled.
    void receive(int data)
    {
        const qint64 value = data;
        append(value);
        plotData();
        m_display.measure_lcd->display(QString::number(value));
        // When the shown maximum has left the buffer, a full scan finds the new one. Example at
        // length 3: buffer 9, 3, 4 with maximum 9; reading 5 pushes 5 and drops 9, leaving 3, 4,
        // 5; 9 is no longer found, so the scan sets the maximum to 5.
        if (std::find(m_buffer.begin(), m_buffer.end(), m_maximum) == m_buffer.end()) {
            m_maximum = *std::max_element(m_buffer.begin(), m_buffer.end());
            m_display.max_lcd->display(QString::number(m_maximum));
        }
        if (std::find(m_buffer.begin(), m_buffer.end(), m_minimum) == m_buffer.end()) {
            m_minimum = *std::min_element(m_buffer.begin(), m_buffer.end());
            m_display.min_lcd->display(QString::number(m_minimum));
        }
        // A new count above the current maximum needs no scan; it becomes the maximum directly.
        if (value > m_maximum) {
            m_maximum = value;
            m_display.max_lcd->display(QString::number(m_maximum));
        }
        if (value < m_minimum) {
            m_minimum = value;
            m_display.min_lcd->display(QString::number(m_minimum));
        }
    }

private:
    void append(qint64 value)
    {
        m_buffer.push_back(value);
        // At most one count is dropped per append, which keeps the deque at m_length once it is
        // full.
        if (qsizetype(m_buffer.size()) > m_length)
            m_buffer.pop_front();
    }

    void plotData()
    {
        QVector<double> keys;
        QVector<double> values;
        keys.reserve(qsizetype(m_buffer.size()));
        values.reserve(qsizetype(m_buffer.size()));
        for (const qint64 value : m_buffer) {
            // The x values run from 1 at the oldest count to n at the newest, and they are remade
            // on every reading.
            keys.append(double(keys.size() + 1));
            values.append(double(value));
        }
        // The true argument tells QCustomPlot the keys are already sorted, which holds because
        // they ascend.
        m_curve->setData(keys, values, true);
        m_plot.replot();
    }

    const qsizetype m_length;
    ShownTab m_tab;
    SingleYPlot &m_plot;
    DataDisplay &m_display;
    QCPGraph *const m_curve;
    std::deque<qint64> m_buffer;
    qint64 m_maximum = NO_MAXIMUM;
    qint64 m_minimum = NO_MINIMUM;
};

} // namespace

LiteralBench::LiteralBench(int length, const QSize &plotSize)
    : m_length(length)
    , m_plotSize(plotSize)
{ }

QJsonObject LiteralBench::run()
{
    // The console is built and prefilled inside run but before the clock starts, so neither counts
    // toward the timed readings.
    LiteralConsole console(m_length, m_plotSize);
    SimulatedSensor sensor;
    // The deque starts full, so every timed reading also drops its oldest count.
    console.fill(m_length, sensor);

    // As many readings as three seconds allow, at least ten: each takes long.
    Durations readings;
    QElapsedTimer clock;
    clock.start();
    // The loop takes at least ten readings, then more until three seconds have passed, with a cap
    // of 2000. For example, at 50 ms per reading it stops after 60 readings.
    while (readings.count() < 2000 && (readings.count() < 10 || clock.elapsed() < 3000)) {
        const int count = sensor.count();
        QElapsedTimer reading;
        reading.start();
        console.receive(count);
        // The events the reading caused are processed within its timed span.
        QCoreApplication::processEvents();
        readings.add(reading.nsecsElapsed());
    }
    return {
        { QStringLiteral("length"), m_length },
        { QStringLiteral("readings"), double(readings.count()) },
        { QStringLiteral("reading_median_ms"), readings.medianMs() },
        { QStringLiteral("reading_p99_ms"), readings.quantileMs(0.99) },
        { QStringLiteral("peak_rss_mb"), ProcessMemory::peakResidentMb() },
    };
}
