#pragma once

#include "models/data_models/CountingFigures.h"

#include <QFutureWatcher>
#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>

// Works out the counting figures of a series on the thread pool and hands them back on
// this object's thread. A newer request cancels the one before; only the newest
// result is ever reported.
class CountingStatisticsRunner : public QObject
{
    Q_OBJECT

public:
    using Result = std::shared_ptr<const CountingFigures>;
    // Makes the series on the thread pool; none when stopped.
    using Maker = std::function<std::shared_ptr<const CountingSeries>(std::stop_token)>;

    explicit CountingStatisticsRunner(QObject *parent = nullptr);
    ~CountingStatisticsRunner() override;

    bool isBusy() const { return m_busy; }

public slots:
    void request(std::shared_ptr<const CountingSeries> series);
    void requestMade(Maker make);
    void cancel();

signals:
    void finished(CountingStatisticsRunner::Result figures);

private:
    static Result figuresOf(const Maker &make, std::stop_token stop);
    void done();

    QFutureWatcher<Result> *const m_watcher;
    std::stop_source m_stop;
    bool m_busy = false;
};
