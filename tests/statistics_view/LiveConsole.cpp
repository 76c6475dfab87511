/*
 * Drives the live plot and its statistics panel from tests, with time taken from a private clock
 * that moves forward one fixed step per appended count. Tests append counts, then draw or select a
 * stretch, and after that call openAndWait so the presenter shows its figures. figures() reads
 * those back from the panel as name and value pairs.
 */
#include "LiveConsole.h"

#include "BoundedSpinBox.h"
#include "SingleYPlot.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/StatisticsPanel.h"

#include <QSignalSpy>

namespace {

// A loaded machine may take long for millions of readings; nothing here waits on time.
constexpr int PATIENCE_MS = 120000;

} // namespace

LiveConsole::LiveConsole(qint64 step_ms)
    : m_step_ms(step_ms)
{
    // The plot reads the time from m_now, so time moves only when a count is appended and never
    // depends on the wall clock.
    plot.setClock([this] { return m_now; });
    // Room for every reading the tests give.
    setLength(100000);
    tab.resize(1200, 760);
    tab.show();
}

void LiveConsole::setLength(int length)
{
    tab.plot_controls->data_points_box->setValue(length);
    plot.updateDataLength();
}

void LiveConsole::append(const std::vector<qint32> &counts)
{
    for (const qint32 count : counts)
        append(count);
}

void LiveConsole::append(qint32 count)
{
    // The clock moves forward before the plot takes the count, so the first count is at one step,
    // not at 0.
    m_now += m_step_ms;
    plot.updatePlot(count);
}

void LiveConsole::draw()
{
    plot.plotData();
    tab.data_plot->signal_plot->replot();
}

void LiveConsole::select(qint64 from, qint64 to)
{
    // Each end is padded by 0.4, so positions from and to fall inside while their neighbours one
    // away stay out; for example, 10 to 12 becomes 9.6 to 12.4.
    emit tab.data_plot->signal_plot->stretchSelected(double(from) - 0.4, double(to) + 0.4);
    draw();
}

bool LiveConsole::openAndWait()
{
    // The spy is created before open, so a signal emitted during open is not missed.
    QSignalSpy shown(&counting, &CountingStatisticsPresenter::figures_shown);
    counting.open();
    return shown.wait(PATIENCE_MS);
}

QMap<QString, QString> LiveConsole::figures() const
{
    return figuresByName(tab.statistics_panel->lines());
}

QMap<QString, QString> figuresByName(const QStringList &lines)
{
    QMap<QString, QString> figures;
    for (const QString &line : lines) {
        // Splits each line at its first ": ". If a later line repeats a name, it replaces the
        // earlier value.
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        figures.insert(line.left(colon), line.mid(colon + 2));
    }
    return figures;
}
