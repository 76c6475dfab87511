/*
 * Runs the read-only window for a recording read back. The constructor draws the event markers,
 * lists unreadable rows, fits the axes to the readings and draws once. Changes to the x range or
 * to the selection restart a zero-interval single-shot timer, so a burst of changes leads to one
 * redraw. A redraw draws the curve, band and marker labels and shows quick figures from the
 * buffer's block sums. It then marks the counting view busy, cancels a running counting job and
 * restarts the settle timer, whose timeout hands the covered readings to the runner. Plot x is
 * elapsed seconds, while the buffer counts from its first reading; m_epoch_s shifts between the
 * two.
 */
#include "RecordingReviewPresenter.h"

#include "MarkerLabelLayout.h"
#include "MarkerLine.h"
#include "SingleYPlot.h"
#include "presenters/StatisticsPresenter.h"
#include "views/RecordingWindow.h"
#include "views/console_views/CountingStatisticsView.h"
#include "views/console_views/StatisticsPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace { } // namespace

// The presenter is a child of the window and goes with it. m_epoch_s is the first reading's
// elapsed time: 12500 ms gives 12.5, and an empty recording gives 0.
RecordingReviewPresenter::RecordingReviewPresenter(
    std::shared_ptr<const ReviewedRecording> reviewed, RecordingWindow *window)
    : QObject(window)
    , m_reviewed(std::move(reviewed))
    , m_window(window)
    , m_runner(new CountingStatisticsRunner(this))
    , m_band(StatisticsPresenter::selectionBand(window->plot))
    , m_epoch_s(m_reviewed->recording.isEmpty()
              ? 0.0
              : double(m_reviewed->recording.elapsedMs()[0]) / 1000.0)
{
    window->setWindowTitle(
        tr("%1 \u2014 Recording (read-only)").arg(QFileInfo(m_reviewed->path).fileName()));

    // A zero-interval single shot runs once the current events are handled, however many times it
    // was restarted before.
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(0);
    m_settle.setSingleShot(true);
    m_settle.setInterval(SETTLE_MS);
    connect(&m_redraw, &QTimer::timeout, this, &RecordingReviewPresenter::redraw);
    connect(&m_settle, &QTimer::timeout, this, &RecordingReviewPresenter::askForCounting);
    // The runner hands back the figures of the latest request; the busy mark comes off as they are
    // shown.
    connect(m_runner, &CountingStatisticsRunner::finished, this,
        [this](const CountingStatisticsRunner::Result &figures) {
            m_window->counting_view->setBusy(false);
            m_window->counting_view->showFigures(*figures);
            emit figures_shown();
        });
    SingleYPlot *plot = window->plot;
    connect(plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
        &RecordingReviewPresenter::viewChanged);
    // A plot resized needs its curve reduced to its new columns.
    connect(plot, &QCustomPlot::afterReplot, this, [this] {
        if (scale() == m_drawn)
            return;
        drawCurve();
        placeMarkerLabels();
        m_window->plot->replot(QCustomPlot::rpQueuedReplot);
    });
    connect(plot, &SingleYPlot::stretchDragged, this, &RecordingReviewPresenter::select);
    connect(plot, &SingleYPlot::stretchSelected, this, &RecordingReviewPresenter::select);
    // Same text as StatisticsPresenter::text: the scope line, then the figure lines, each ending
    // in a newline.
    connect(window->statistics_panel->copy_button, &QAbstractButton::clicked, this, [this] {
        const StatisticsPanel *panel = m_window->statistics_panel;
        QApplication::clipboard()->setText(
            (QStringList { panel->scope() } + panel->lines()).join('\n') + '\n');
    });

    drawMarkers();
    showProblems();
    const Recording &recording = m_reviewed->recording;
    // With no readings the axes keep their defaults, nothing is redrawn and no counting is
    // requested.
    if (recording.isEmpty()) {
        showStatistics();
        m_window->counting_view->showMessage(tr("The recording holds no readings."));
        return;
    }
    const SignalBuffer &buffer = *m_reviewed->buffer;
    const double first = m_epoch_s;
    // With an epoch of 12.5 s and a last buffer time of 60000 ms, the range is 12.5 to 72.5. A
    // single reading gives first equal to last, so the range is widened to 1 s.
    const double last = m_epoch_s + double(buffer.timeAt(buffer.size() - 1)) / 1000.0;
    plot->xAxis->setRange(first, last > first ? last : first + 1.0);
    // One count of room on each side, so a flat curve still has height.
    plot->yAxis->setRange(double(buffer.minimum()) - 1.0, double(buffer.maximum()) + 1.0);
    redraw();
}

RecordingReviewPresenter::~RecordingReviewPresenter() = default;

RecordingWindow *RecordingReviewPresenter::show(
    std::shared_ptr<const ReviewedRecording> reviewed, QWidget *parent)
{
    auto *window = new RecordingWindow(parent);
    new RecordingReviewPresenter(std::move(reviewed), window);
    window->show();
    return window;
}

// A selection wins over the view. within gives nothing when the range holds no reading.
std::optional<Recording::Stretch> RecordingReviewPresenter::covered() const
{
    if (m_selection)
        return m_selection;
    const QCPRange range = m_window->plot->xAxis->range();
    return recording().within(range.lower, range.upper);
}

// The order of the two ends does not matter. Equal ends, as from a click, leave the selection
// cleared, and the figures fall back to the view.
void RecordingReviewPresenter::select(double from_s, double to_s)
{
    m_selection.reset();
    if (from_s != to_s)
        m_selection = recording().within(std::min(from_s, to_s), std::max(from_s, to_s));
    m_redraw.start();
}

// Only the first MAX_MARKERS events get a line; showProblems tells how many more there are. Each
// MarkerLine is owned here and placed at its elapsed seconds.
void RecordingReviewPresenter::drawMarkers()
{
    const std::vector<Recording::Event> &events = recording().events();
    const size_t drawn = std::min(events.size(), size_t(MAX_MARKERS));
    for (size_t i = 0; i < drawn; ++i) {
        auto marker = std::make_unique<MarkerLine>(m_window->plot, events[i].text, Qt::DashLine);
        marker->setX(double(events[i].elapsed_ms) / 1000.0);
        m_markers.push_back(std::move(marker));
    }
}

void RecordingReviewPresenter::showProblems()
{
    const Recording &read = recording();
    QStringList lines;
    // problems() can hold fewer entries than problemCount; the rest are counted. 120 problems with
    // 100 listed adds "… and 20 more."
    if (read.problemCount() > 0) {
        lines << (read.problemCount() == 1
                ? tr("1 row could not be read and is left out:")
                : tr("%1 rows could not be read and are left out:").arg(read.problemCount()));
        for (const Recording::Problem &problem : read.problems())
            lines << tr("line %1: %2 (%3)").arg(problem.line).arg(problem.text, problem.reason);
        if (read.problemCount() > qint64(read.problems().size()))
            lines << tr("\u2026 and %1 more.")
                         .arg(read.problemCount() - qint64(read.problems().size()));
    }
    if (qsizetype(read.events().size()) > MAX_MARKERS)
        lines << tr("Only the first %1 of %2 event rows are drawn as markers.")
                     .arg(MAX_MARKERS)
                     .arg(read.events().size());
    m_window->problems_label->setText(lines.join('\n'));
    m_window->problems_label->setVisible(!lines.isEmpty());
}

void RecordingReviewPresenter::viewChanged()
{
    m_redraw.start();
}

// Quick figures show at once. The Allan deviation and histogram are cancelled and asked for again
// once the view has settled for SETTLE_MS.
void RecordingReviewPresenter::redraw()
{
    drawCurve();
    placeBand();
    placeMarkerLabels();
    m_window->plot->replot();
    showStatistics();
    m_window->counting_view->setBusy(true);
    m_runner->cancel();
    m_settle.start();
}

ReducedCurve::Scale RecordingReviewPresenter::scale() const
{
    // Given in the buffer's time, so the epoch is taken off the axis range. The width is at least
    // one column even for a plot collapsed to nothing.
    const QCPRange range = m_window->plot->xAxis->range();
    const QCPAxisRect *rect = m_window->plot->axisRect();
    return { range.lower - m_epoch_s, range.upper - m_epoch_s, rect->left(),
        std::max(1, rect->width()) };
}

void RecordingReviewPresenter::drawCurve()
{
    // Kept even for an empty recording, so the afterReplot check finds the scale drawn and stops
    // there.
    m_drawn = scale();
    if (recording().isEmpty())
        return;
    const QList<QPointF> points
        = ReducedCurve::points(*m_reviewed->buffer, m_drawn, SampleAxis::Mode::Time);
    QVector<QCPGraphData> curve;
    curve.reserve(points.size());
    // The reduced points are in buffer time; adding the epoch puts them on the plot's elapsed-time
    // axis.
    for (const QPointF &point : points)
        curve.append(QCPGraphData(point.x() + m_epoch_s, point.y()));
    // The second argument tells the container the points come sorted by x, which skips its own
    // sort.
    m_window->curve->data()->set(curve, true);
}

void RecordingReviewPresenter::showStatistics()
{
    const std::optional<Recording::Stretch> stretch = covered();
    const QString scope = m_selection ? tr("Selection") : tr("View");
    // Nothing covered: empty figures, with the ratio shown as n/a.
    if (!stretch) {
        m_window->statistics_panel->showFigures(tr("%1: no readings").arg(scope),
            StatisticsPresenter::figureList(
                {}, StatisticsPresenter::ratioFigure({}, std::nullopt, {})));
        m_window->counting_view->setScope(tr("%1: no readings").arg(scope));
        return;
    }
    // From the plot buffer's block sums, no wait over millions of readings; the times
    // from the recording, as the buffer's clock starts at its first reading.
    StretchStatistics figures = m_reviewed->buffer->statistics(stretch->first, stretch->last);
    figures.first_time = qint64(recording().elapsedMs()[size_t(stretch->first)]);
    figures.last_time = qint64(recording().elapsedMs()[size_t(stretch->last)]);
    QString why;
    // None when the absolute counts cannot be worked out; `why` then says why, and the ratio shows
    // it.
    const std::optional<qint64> shift = recording().absoluteShift(*stretch, &why);
    const QString text = tr("%1: %2 s to %3 s")
                             .arg(scope, StatisticsPresenter::secondsText(figures.first_time),
                                 StatisticsPresenter::secondsText(figures.last_time));
    m_window->statistics_panel->showFigures(text,
        StatisticsPresenter::figureList(
            figures, StatisticsPresenter::ratioFigure(figures, shift, why)));
    m_window->counting_view->setScope(text);
}

// The job captures the shared recording, not the presenter, so it keeps the readings alive even if
// the window closes while it runs.
void RecordingReviewPresenter::askForCounting()
{
    const std::optional<Recording::Stretch> stretch = covered();
    if (!stretch) {
        m_window->counting_view->setBusy(false);
        m_window->counting_view->showMessage(tr("No readings."));
        emit figures_shown();
        return;
    }
    m_runner->requestMade([reviewed = m_reviewed, stretch = *stretch](
                              std::stop_token stop) -> std::shared_ptr<const CountingSeries> {
        const Recording &recording = reviewed->recording;
        auto series = std::make_shared<CountingSeries>();
        const auto size = size_t(stretch.size());
        series->counts.resize(size);
        series->times_ms.resize(size);
        const std::span<const quint32> elapsed = recording.elapsedMs();
        for (size_t i = 0; i < size; ++i) {
            const qsizetype index = stretch.first + qsizetype(i);
            // The stop is looked at every 65536 readings, so a newer request ends this one quickly
            // without a check per reading.
            if (i % 65536 == 0 && stop.stop_requested())
                return nullptr;
            series->counts[i] = qint32(recording.shownCount(index));
            series->times_ms[i] = qint64(elapsed[size_t(index)]);
        }
        QString why;
        series->absolute_shift = recording.absoluteShift(stretch, &why);
        series->shift_missing = why;
        return series;
    });
}

void RecordingReviewPresenter::placeMarkerLabels()
{
    std::vector<MarkerLine *> markers;
    markers.reserve(m_markers.size());
    for (const std::unique_ptr<MarkerLine> &marker : m_markers)
        markers.push_back(marker.get());
    MarkerLabelLayout::arrange(markers);
}

// The band spans the first to the last selected reading's elapsed seconds. Its y runs 0 to 1 of
// the axis rect, as selectionBand sets up, so it covers the full height.
void RecordingReviewPresenter::placeBand()
{
    m_band->setVisible(m_selection.has_value());
    if (!m_selection)
        return;
    const std::span<const quint32> elapsed = recording().elapsedMs();
    m_band->topLeft->setCoords(double(elapsed[size_t(m_selection->first)]) / 1000.0, 0);
    m_band->bottomRight->setCoords(double(elapsed[size_t(m_selection->last)]) / 1000.0, 1);
}
