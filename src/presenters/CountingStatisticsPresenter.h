#pragma once

#include "presenters/CountingStatisticsRunner.h"
#include "presenters/StatisticsPresenter.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class CountingStatisticsView;
class DataPlotPresenter;
class SignalBuffer;
class StatisticsPanel;

// The Allan deviation and the histogram of the readings the statistics panel's figures
// are of, in a window of their own opened from the panel. The readings are copied out
// of the plot's buffer a slice per turn of the event loop, oldest first, so that the
// copy keeps ahead of readings leaving the ring and the window never waits long; the
// figures are then worked out on the thread pool. A new selection asks again at once,
// cancelling what is under way; a live view that scrolls asks again at most once per
// REPEAT_MS, and only once the figures under way have come. The copy's storage is kept
// and used again: freeing and mapping hundreds of megabytes for every request would
// hold the window up in the kernel.
class CountingStatisticsPresenter : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype COPY_SLICE = qsizetype(1) << 17;
    static constexpr int REPEAT_MS = 1000;

    CountingStatisticsPresenter(StatisticsPresenter *statistics, StatisticsPanel *panel,
        DataPlotPresenter *plot, QObject *parent = nullptr);

    CountingStatisticsView *view() const { return m_view; }
    // Copying or working out.
    bool isBusy() const;

public slots:
    // Shows the window and works the figures out for the panel's readings.
    void open();

signals:
    // New figures are shown.
    void figures_shown();

private:
    struct Copy
    {
        std::shared_ptr<CountingSeries> series;
        const SignalBuffer *buffer = nullptr;
        qint64 next = 0;
        qint64 last = 0;
    };

    void followPanel();
    void request();
    std::shared_ptr<CountingSeries> emptySeries();
    void copySlice();
    void show(const CountingStatisticsRunner::Result &figures);
    void cancel();

    StatisticsPresenter *const m_statistics;
    StatisticsPanel *const m_panel;
    DataPlotPresenter *const m_plot;
    CountingStatisticsView *const m_view;
    CountingStatisticsRunner *const m_runner;
    QTimer m_copy_timer;
    QTimer m_repeat_timer;
    std::optional<Copy> m_copy;
    // The storage of the last copy, and whether a job on the thread pool may still
    // read it.
    std::shared_ptr<CountingSeries> m_storage;
    bool m_storage_lent = false;
    std::optional<StatisticsPresenter::Scope> m_requested;
    bool m_pending = false;
};
