#include "CountingStatisticsPresenter.h"

#include "models/data_models/SignalBuffer.h"
#include "presenters/DataPlotPresenter.h"
#include "views/console_views/CountingStatisticsView.h"
#include "views/console_views/StatisticsPanel.h"

#include <QPushButton>

CountingStatisticsPresenter::CountingStatisticsPresenter(StatisticsPresenter *statistics,
    StatisticsPanel *panel, DataPlotPresenter *plot, QObject *parent)
    : QObject(parent)
    , m_statistics(statistics)
    , m_panel(panel)
    , m_plot(plot)
    , m_view(new CountingStatisticsView(panel))
    , m_runner(new CountingStatisticsRunner(this))
{
    // A window of its own that closes with the console.
    m_view->setWindowFlag(Qt::Window);
    m_view->setWindowTitle(tr("Counting Statistics"));
    m_view->resize(640, 480);
    m_copy_timer.setSingleShot(true);
    m_copy_timer.setInterval(0);
    m_repeat_timer.setSingleShot(true);
    m_repeat_timer.setInterval(REPEAT_MS);
    connect(&m_copy_timer, &QTimer::timeout, this, &CountingStatisticsPresenter::copySlice);
    connect(&m_repeat_timer, &QTimer::timeout, this, [this] {
        if (m_pending && !isBusy())
            followPanel();
    });
    connect(panel->counting_button, &QAbstractButton::clicked, this,
        &CountingStatisticsPresenter::open);
    connect(statistics, &StatisticsPresenter::refreshed, this,
        &CountingStatisticsPresenter::followPanel);
    connect(plot, &DataPlotPresenter::reset_signal, this, [this] {
        cancel();
        m_requested.reset();
    });
    connect(
        m_runner, &CountingStatisticsRunner::finished, this, &CountingStatisticsPresenter::show);
}

bool CountingStatisticsPresenter::isBusy() const
{
    return m_copy.has_value() || m_runner->isBusy();
}

void CountingStatisticsPresenter::open()
{
    m_view->show();
    m_view->raise();
    m_requested.reset();
    followPanel();
}

void CountingStatisticsPresenter::followPanel()
{
    if (!m_view->isVisible())
        return;
    const std::optional<StatisticsPresenter::Scope> now = m_statistics->scope();
    if (now == m_requested)
        return;
    // A new choice of readings is answered at once, cancelling what is under way; a
    // view that only moves on, as a live one does, waits for the figures under way and
    // asks no more often than the repeat allows, so that figures keep coming.
    const bool chosen = !now || !m_requested || now->selected != m_requested->selected
        || (now->selected && now->sequences != m_requested->sequences);
    if (!chosen && (m_repeat_timer.isActive() || isBusy())) {
        m_pending = true;
        return;
    }
    m_pending = false;
    m_requested = now;
    m_repeat_timer.start();
    request();
}

void CountingStatisticsPresenter::request()
{
    cancel();
    m_view->setScope(m_panel->scope());
    if (!m_requested) {
        m_view->showMessage(tr("No readings."));
        return;
    }
    const SignalBuffer &data = m_plot->shown_data();
    const StatisticsPresenter::Selection sequences = m_requested->sequences;
    std::shared_ptr<CountingSeries> series = emptySeries();
    // Reserved, not filled: new pages are touched a slice at a time as they are copied.
    const auto size = size_t(sequences.last - sequences.first + 1);
    series->counts.reserve(size);
    series->times_ms.reserve(size);
    const DataPlotPresenter::StretchBaseline baseline
        = m_plot->baselineOf(sequences.first, sequences.last);
    if (baseline.changed)
        series->shift_missing = tr("the baseline changed within these readings.");
    else if (!baseline.baseline)
        series->shift_missing = tr("the detector's baseline for these readings is not known.");
    else
        series->absolute_shift = m_plot->zeroOffset() + qint64(*baseline.baseline);
    m_copy = Copy { series, &data, sequences.first, sequences.last };
    m_view->setBusy(true);
    copySlice();
}

std::shared_ptr<CountingSeries> CountingStatisticsPresenter::emptySeries()
{
    // A job that was cancelled may still be reading the storage it was lent; it frees
    // that storage itself when it ends.
    if (!m_storage || m_storage_lent)
        m_storage = std::make_shared<CountingSeries>();
    m_storage_lent = false;
    m_storage->counts.clear();
    m_storage->times_ms.clear();
    m_storage->absolute_shift.reset();
    m_storage->shift_missing.clear();
    return m_storage;
}

void CountingStatisticsPresenter::copySlice()
{
    if (!m_copy)
        return;
    const SignalBuffer &data = m_plot->shown_data();
    const qint64 position = m_copy->next - data.firstSequence();
    const qint64 last = m_copy->last - data.firstSequence();
    // Paused, resumed or cleared meanwhile, or outrun by the ring: start again.
    if (&data != m_copy->buffer || position < 0 || last >= data.size()) {
        m_copy.reset();
        m_requested.reset();
        m_view->setBusy(false);
        followPanel();
        return;
    }
    const qint64 count = std::min(COPY_SLICE, last - position + 1);
    CountingSeries &series = *m_copy->series;
    const size_t offset = series.counts.size();
    series.counts.resize(offset + size_t(count));
    series.times_ms.resize(offset + size_t(count));
    data.copyReadings(
        position, count, series.counts.data() + offset, series.times_ms.data() + offset);
    m_copy->next += count;
    if (m_copy->next <= m_copy->last) {
        m_copy_timer.start();
        return;
    }
    std::shared_ptr<const CountingSeries> copied = std::move(m_copy->series);
    m_copy.reset();
    m_storage_lent = true;
    m_runner->request(std::move(copied));
}

void CountingStatisticsPresenter::show(const CountingStatisticsRunner::Result &figures)
{
    // Reported only once the job has let go of its series.
    m_storage_lent = false;
    m_view->setBusy(false);
    m_view->showFigures(*figures);
    emit figures_shown();
    if (m_pending && !m_repeat_timer.isActive())
        followPanel();
}

void CountingStatisticsPresenter::cancel()
{
    m_copy_timer.stop();
    m_copy.reset();
    m_runner->cancel();
    m_view->setBusy(false);
}
