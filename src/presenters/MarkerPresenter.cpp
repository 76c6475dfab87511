/*
 * Sets numbered markers on the newest reading and dashed gap lines where the detector was away,
 * and keeps those lines on their readings as the plot scrolls. A marker enters the list model at
 * once, while its line waits hidden until placeLines runs before the next replot and positions it
 * by sequence number relative to the first shown reading. When the text field closes, the marker
 * is emitted with its steady-clock set time, found by its number. Clearing the plot drops every
 * line and the list's readings, but keeps the set times for later lookups.
 */
#include "MarkerPresenter.h"

#include "MarkerLine.h"
#include "SingleYPlot.h"
#include "presenters/DataPlotPresenter.h"
#include "util/LoggingFunctions.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/MarkerListView.h"
#include "views/console_views/MarkerTextField.h"
#include "views/console_views/PlotViewBar.h"

#include <QLoggingCategory>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcMarkers, "src.presenters.MarkerPresenter")

} // namespace

MarkerPresenter::MarkerPresenter(
    DataPlotWidget *plot_view, MarkerListView *list_view, DataPlotPresenter *plot, QObject *parent)
    : QObject(parent)
    , m_plot_view(plot_view)
    , m_list_view(list_view)
    , m_plot(plot)
{
    list_view->table->setModel(&m_markers);
    const PlotViewBar *bar = plot_view->view_bar;
    connect(bar->marker_button, &QAbstractButton::clicked, this, &MarkerPresenter::addMarker);
    connect(bar->marker_shortcut, &QShortcut::activated, this, &MarkerPresenter::addMarker);
    connect(bar->markers_button, &QAbstractButton::toggled, this, &MarkerPresenter::showList);
    connect(
        plot_view->marker_field, &MarkerTextField::finished, this, &MarkerPresenter::textFinished);
    connect(plot, &DataPlotPresenter::reset_signal, this, &MarkerPresenter::plotCleared);
    // Before the plot draws, so that the lines stand where their readings are now.
    connect(plot_view->signal_plot, &QCustomPlot::beforeReplot, this, &MarkerPresenter::placeLines);
    connect(&m_markers, &QAbstractItemModel::rowsInserted, list_view->table,
        &QAbstractItemView::scrollToBottom);
}

MarkerPresenter::~MarkerPresenter() = default;

std::vector<const MarkerLine *> MarkerPresenter::lines() const
{
    std::vector<const MarkerLine *> lines;
    for (const Line &line : m_lines)
        lines.push_back(line.item.get());
    return lines;
}

void MarkerPresenter::addMarker()
{
    const SignalBuffer &data = m_plot->signal_data();
    std::optional<qint64> reading;
    std::optional<qint64> plot_time;
    if (!data.isEmpty()) {
        // The sequence number of the newest reading: a first sequence of 500 with 120 buffered
        // gives 619. With no data the marker is listed without a reading and gets no line.
        reading = data.firstSequence() + data.size() - 1;
        plot_time = data.timeAt(data.size() - 1);
    }
    const int number = m_markers.add(QDateTime::currentDateTime(), reading, plot_time);
    // Kept in step with the numbers the list hands out; textFinished reads it at number - 1, so
    // numbers must run from 1 without gaps.
    m_set_at.push_back(std::chrono::steady_clock::now());
    log_message(lcMarkers(), QStringLiteral("Marker %1 set").arg(number));
    if (reading)
        addLine(*reading, QString::number(number), Qt::SolidLine);
    SingleYPlot *plot = m_plot_view->signal_plot;
    m_plot_view->marker_field->open(number, plot->axisRect()->rect());
    // A queued replot runs placeLines first, which gives the new hidden line its position before
    // it shows.
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void MarkerPresenter::addGap(qint64 gap_ms)
{
    const SignalBuffer &data = m_plot->signal_data();
    // One past the newest reading, a sequence not yet received: with a first sequence of 500 and
    // 120 buffered the gap sits at 620, and 2400 ms is labelled "gap 2.4 s".
    addLine(data.firstSequence() + data.size(),
        tr("gap %1 s").arg(double(gap_ms) / 1000.0, 0, 'f', 1), Qt::DashLine);
    m_plot_view->signal_plot->replot(QCustomPlot::rpQueuedReplot);
}

void MarkerPresenter::showList(bool shown)
{
    m_list_view->setVisible(shown);
    QToolButton *button = m_plot_view->view_bar->markers_button;
    // Syncs the button when the list was shown by other means; setting it only on a change avoids
    // a second toggled call.
    if (button->isChecked() != shown)
        button->setChecked(shown);
}

void MarkerPresenter::textFinished(int number, const QString &text)
{
    m_markers.setText(number, text);
    emit marker_signal(number, text, m_set_at.at(size_t(number - 1)));
}

void MarkerPresenter::placeLines()
{
    const SignalBuffer &data = m_plot->shown_data();
    const SampleAxis axis = m_plot->axis();
    const SingleYPlot *plot = m_plot_view->signal_plot;
    const QColor foreground = plot->xAxis->basePen().color();
    // Readings that left what the plot shows never come back.
    std::erase_if(m_lines, [&](const Line &line) { return line.reading < data.firstSequence(); });
    for (Line &line : m_lines) {
        const qint64 position = line.reading - data.firstSequence();
        // A line whose reading has not arrived yet, such as a new gap line, stays hidden until the
        // shown data reaches it.
        const bool arrived = position < data.size();
        line.item->setVisible(arrived);
        if (!arrived)
            continue;
        line.item->setX(axis.x(position));
        // Colours are read from the plot on each replot, so a change of theme reaches lines that
        // already exist.
        line.item->setColours(foreground, plot->backgroundColour());
    }
}

void MarkerPresenter::plotCleared()
{
    m_markers.forgetReadings();
    m_lines.clear();
}

void MarkerPresenter::addLine(qint64 reading, const QString &label, Qt::PenStyle style)
{
    m_lines.push_back(
        { reading, std::make_unique<MarkerLine>(m_plot_view->signal_plot, label, style) });
    // Hidden until placeLines gives it an x position.
    m_lines.back().item->setVisible(false);
}
