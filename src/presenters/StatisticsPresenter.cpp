/*
 * Shows statistics of the live plot's readings in a StatisticsPanel: of what the view shows, or of
 * a stretch dragged or selected on the signal plot. The selection is kept as sequence numbers, so
 * it stays on the same readings while the buffer drops old ones. selectedPositions maps it back to
 * buffer positions and clips its start to the oldest reading still held. While measuring, the band
 * is placed before each replot and the figures are refreshed after it. selectionBand, figureList,
 * ratioFigure and secondsText are static, so the recording review can use them too.
 */
#include "StatisticsPresenter.h"

#include "SingleYPlot.h"
#include "presenters/DataPlotPresenter.h"
#include "statistics/StretchStatistics.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotViewBar.h"
#include "views/console_views/StatisticsPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The fill's alpha out of 255; the outline keeps the highlight at full strength.
constexpr int BAND_ALPHA = 60;

void paintBand(QCPItemRect *band)
{
    QColor colour = QApplication::palette().color(QPalette::Highlight);
    band->setPen(QPen(colour));
    colour.setAlpha(BAND_ALPHA);
    band->setBrush(QBrush(colour));
}

} // namespace

StatisticsPresenter::StatisticsPresenter(
    DataPlotWidget *plot_view, StatisticsPanel *panel, DataPlotPresenter *plot, QObject *parent)
    : QObject(parent)
    , m_plot_view(plot_view)
    , m_panel(panel)
    , m_plot(plot)
    , m_band(selectionBand(plot_view->signal_plot))
{

    SingleYPlot *signal_plot = plot_view->signal_plot;
    connect(plot_view->view_bar->measure_button, &QAbstractButton::toggled, this,
        &StatisticsPresenter::setMeasuring);
    connect(panel->copy_button, &QAbstractButton::clicked, this, &StatisticsPresenter::copy);
    connect(panel->zero_button, &QAbstractButton::clicked, this, &StatisticsPresenter::zeroToMean);
    connect(signal_plot, &SingleYPlot::stretchDragged, this, &StatisticsPresenter::dragged);
    connect(signal_plot, &SingleYPlot::stretchSelected, this, &StatisticsPresenter::selected);
    // Placed before the replot, so the band appears in the same frame as the curve.
    connect(signal_plot, &QCustomPlot::beforeReplot, this, &StatisticsPresenter::placeBand);
    // After the plot has settled its range, which the view's figures are of.
    connect(signal_plot, &QCustomPlot::afterReplot, this, &StatisticsPresenter::refresh);
    // When the plot is reset, its readings are gone, and so is the selection.
    connect(plot, &DataPlotPresenter::reset_signal, this, &StatisticsPresenter::clearSelection);
}

QString StatisticsPresenter::text() const
{
    return (QStringList { m_panel->scope() } + m_panel->lines()).join('\n') + '\n';
}

// Called both from the button and from a drag, so the button is set only when it differs. The
// early return keeps a repeated call from doing the work twice.
void StatisticsPresenter::setMeasuring(bool on)
{
    QToolButton *button = m_plot_view->view_bar->measure_button;
    if (button->isChecked() != on)
        button->setChecked(on);
    if (on == m_measuring)
        return;
    m_measuring = on;
    m_plot_view->signal_plot->setSelectingStretches(on);
    m_panel->setVisible(on);
    if (on)
        refresh();
    else
        clearSelection();
}

void StatisticsPresenter::clearSelection()
{
    m_selection.reset();
    m_plot_view->signal_plot->replot(QCustomPlot::rpQueuedReplot);
}

void StatisticsPresenter::refresh()
{
    if (!m_measuring)
        return;
    const Covered now = covered();
    StretchStatistics figures;
    // With nothing covered, the figures keep their defaults with a count of 0, and the zero button
    // is disabled.
    if (now.stretch)
        figures = m_plot->shown_data().statistics(now.stretch->first, now.stretch->last);
    m_panel->showFigures(scopeText(now, figures), figureList(figures, absoluteRatio(now, figures)));
    m_panel->zero_button->setEnabled(figures.count > 0);
    emit refreshed();
}

// Given in sequence numbers, like the selection, rather than in buffer positions.
std::optional<StatisticsPresenter::Scope> StatisticsPresenter::scope() const
{
    const Covered now = covered();
    if (!now.stretch)
        return std::nullopt;
    const qint64 first = m_plot->shown_data().firstSequence();
    return Scope { { first + now.stretch->first, first + now.stretch->last }, now.selected };
}

QList<StatisticsPanel::Figure> StatisticsPresenter::figureList(
    const StretchStatistics &figures, const StatisticsPanel::Figure &ratio)
{
    // NaN stands for a figure that does not exist and shows as n/a.
    const auto figure = [](const QString &name, double value, int decimals, const QString &unit) {
        if (std::isnan(value))
            return StatisticsPanel::Figure { name, tr("n/a"), {}, {} };
        return StatisticsPanel::Figure { name, QString::number(value, 'f', decimals), unit, {} };
    };
    // With no readings, the time span, minimum and maximum are forced to n/a, as their stored
    // values mean nothing.
    const bool any = figures.count > 0;
    const double none = std::numeric_limits<double>::quiet_NaN();
    const QString counts = tr("counts");
    return {
        { tr("Readings"), QString::number(figures.count), {}, {} },
        figure(tr("Time span"), any ? double(figures.duration()) / 1000.0 : none, 3, tr("s")),
        figure(tr("Mean"), figures.mean(), 2, counts),
        figure(tr("Standard deviation"), figures.standardDeviation(), 2, counts),
        figure(tr("Standard error"), figures.standardError(), 3, counts),
        figure(tr("Minimum"), any ? double(figures.minimum) : none, 0, counts),
        figure(tr("Maximum"), any ? double(figures.maximum) : none, 0, counts),
        ratio,
    };
}

StatisticsPanel::Figure StatisticsPresenter::ratioFigure(
    const StretchStatistics &figures, std::optional<qint64> shift, const QString &missing)
{
    const QString name = tr("Variance / mean");
    const QString about = tr("Of the detector's absolute counts: the counts as shown plus "
                             "the zero offset and the baseline the detector took off. 1 for "
                             "pure counting noise.");
    // A variance needs at least two readings.
    if (figures.count < 2)
        return { name, tr("n/a"), {}, about };
    const QString dash = QStringLiteral("\u2014");
    if (!shift)
        return { name, dash, {}, about + '\n' + tr("Not given: %1").arg(missing) };
    // The zero offset and the baseline move every count alike: the variance stays.
    const double mean = figures.mean() + double(*shift);
    if (mean <= 0)
        return { name, dash, {},
            about + '\n' + tr("Not given: the mean of the absolute counts is not above 0.") };
    return { name, QString::number(figures.variance() / mean, 'f', 3), {}, about };
}

// A mean of 12.6 as shown with a zero offset of 40 sends 53.
void StatisticsPresenter::zeroToMean()
{
    const Covered now = covered();
    if (!now.stretch)
        return;
    const StretchStatistics figures
        = m_plot->shown_data().statistics(now.stretch->first, now.stretch->last);
    // The mean of the counts as the detector gave them, before any zero offset.
    emit zero_to_signal(std::llround(figures.mean() + double(m_plot->zeroOffset())));
}

void StatisticsPresenter::copy()
{
    QApplication::clipboard()->setText(text());
}

// A drag shows each step of the selection and does not clear it on equal ends; only the final
// selection treats equal ends as a click that clears.
void StatisticsPresenter::dragged(double from, double to)
{
    if (!m_measuring)
        setMeasuring(true);
    select(from, to);
}

void StatisticsPresenter::selected(double from, double to)
{
    if (!m_measuring)
        setMeasuring(true);
    if (from == to) {
        clearSelection();
        return;
    }
    select(from, to);
}

// The plot positions are stored as sequence numbers. A range holding no reading clears the
// selection.
void StatisticsPresenter::select(double from, double to)
{
    const SignalBuffer &data = m_plot->shown_data();
    const std::optional<SampleAxis::Stretch> within
        = m_plot->axis().within(std::min(from, to), std::max(from, to));
    if (within)
        m_selection = Selection { data.firstSequence() + within->first,
            data.firstSequence() + within->last };
    else
        m_selection.reset();
    m_plot_view->signal_plot->replot(QCustomPlot::rpQueuedReplot);
}

// Clipped means the selection's first readings have already left the buffer.
StatisticsPresenter::Covered StatisticsPresenter::covered() const
{
    if (const std::optional<SampleAxis::Stretch> selected = selectedPositions()) {
        const bool clipped = m_selection->first < m_plot->shown_data().firstSequence();
        return { selected, true, clipped };
    }
    const QCPRange range = m_plot_view->signal_plot->xAxis->range();
    return { m_plot->axis().within(range.lower, range.upper), false, false };
}

// With a selection of 1000 to 1500, a first sequence of 1200 and 800 readings held, the result is
// positions 0 to 300. None when the last selected reading is older than the buffer or past its
// end.
std::optional<SampleAxis::Stretch> StatisticsPresenter::selectedPositions() const
{
    if (!m_selection)
        return std::nullopt;
    const SignalBuffer &data = m_plot->shown_data();
    const qint64 last = m_selection->last - data.firstSequence();
    if (last < 0 || last >= data.size())
        return std::nullopt;
    const qint64 first = std::max(m_selection->first - data.firstSequence(), qint64(0));
    return SampleAxis::Stretch { first, last };
}

// Hidden while not measuring, even if a selection is still kept.
void StatisticsPresenter::placeBand()
{
    const std::optional<SampleAxis::Stretch> selected
        = m_measuring ? selectedPositions() : std::nullopt;
    m_band->setVisible(selected.has_value());
    if (!selected)
        return;
    const SampleAxis axis = m_plot->axis();
    m_band->topLeft->setCoords(axis.x(selected->first), 0);
    m_band->bottomRight->setCoords(axis.x(selected->last), 1);
    // In the colours of the theme in use now.
    paintBand(m_band);
}

// The shift is the zero offset plus the detector's baseline. There is no ratio when the baseline
// changed within the stretch or is not known.
StatisticsPanel::Figure StatisticsPresenter::absoluteRatio(
    const Covered &covered, const StretchStatistics &figures) const
{
    if (figures.count < 2 || !covered.stretch)
        return ratioFigure(figures, std::nullopt, {});
    const qint64 first = m_plot->shown_data().firstSequence();
    const DataPlotPresenter::StretchBaseline baseline
        = m_plot->baselineOf(first + covered.stretch->first, first + covered.stretch->last);
    if (baseline.changed)
        return ratioFigure(
            figures, std::nullopt, tr("the baseline changed within these readings."));
    if (!baseline.baseline)
        return ratioFigure(
            figures, std::nullopt, tr("the detector's baseline for these readings is not known."));
    return ratioFigure(figures, m_plot->zeroOffset() + qint64(*baseline.baseline), {});
}

// x is in plot coordinates and y is a ratio of the axis rect, so setting y to 0 and 1 spans the
// full height at any y range. Hidden until a selection is placed.
QCPItemRect *StatisticsPresenter::selectionBand(QCustomPlot *plot)
{
    auto *band = new QCPItemRect(plot);
    // Under the curve, as a background to the readings it covers.
    band->setLayer(QStringLiteral("grid"));
    band->setSelectable(false);
    for (QCPItemPosition *corner : { band->topLeft, band->bottomRight }) {
        corner->setTypeX(QCPItemPosition::ptPlotCoords);
        corner->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    paintBand(band);
    band->setVisible(false);
    return band;
}

QString StatisticsPresenter::secondsText(qint64 milliseconds)
{
    // 1234 ms gives "1.234".
    return QString::number(double(milliseconds) / 1000.0, 'f', 3);
}

QString StatisticsPresenter::scopeText(
    const Covered &covered, const StretchStatistics &figures) const
{
    // The times come from the figures, so a stretch with no readings has no times to show.
    if (figures.count == 0)
        return covered.selected ? tr("Selection: no readings") : tr("View: no readings");
    const QString from = secondsText(figures.first_time);
    const QString to = secondsText(figures.last_time);
    if (!covered.selected)
        return tr("View: %1 s to %2 s").arg(from, to);
    if (covered.clipped)
        return tr("Selection, its oldest readings gone from the plot: %1 s to %2 s").arg(from, to);
    return tr("Selection: %1 s to %2 s").arg(from, to);
}
