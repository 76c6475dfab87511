#include "CountingStatisticsRunner.h"

#include <QPromise>
#include <QThreadPool>

CountingStatisticsRunner::CountingStatisticsRunner(QObject *parent)
    : QObject(parent)
    , m_watcher(new QFutureWatcher<Result>(this))
{
    connect(m_watcher, &QFutureWatcherBase::finished, this, &CountingStatisticsRunner::done);
}

CountingStatisticsRunner::~CountingStatisticsRunner()
{
    // The running job owns its series and result; it only needs to stop early.
    m_stop.request_stop();
}

void CountingStatisticsRunner::request(std::shared_ptr<const CountingSeries> series)
{
    // Handed over, not shared: the job lets go of the series before it reports, so that
    // the requester may use its storage again once the figures have come.
    requestMade(
        [series = std::move(series)](std::stop_token) mutable { return std::move(series); });
}

void CountingStatisticsRunner::requestMade(Maker make)
{
    cancel();
    m_stop = std::stop_source();
    m_busy = true;
    auto promise = std::make_shared<QPromise<Result>>();
    m_watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start(
        [promise, make = std::move(make), stop = m_stop.get_token()] {
            promise->start();
            promise->addResult(figuresOf(make, stop));
            promise->finish();
        });
}

CountingStatisticsRunner::Result CountingStatisticsRunner::figuresOf(
    const Maker &make, std::stop_token stop)
{
    const std::shared_ptr<const CountingSeries> series = make(stop);
    if (!series)
        return {};
    std::optional<CountingFigures> figures = CountingFigures::of(*series, stop);
    if (!figures)
        return {};
    return std::make_shared<const CountingFigures>(std::move(*figures));
}

void CountingStatisticsRunner::cancel()
{
    m_stop.request_stop();
    m_busy = false;
}

void CountingStatisticsRunner::done()
{
    // A result of a request that was replaced or cancelled is not reported.
    if (m_stop.stop_requested())
        return;
    m_busy = false;
    const Result figures = m_watcher->result();
    if (figures)
        emit finished(figures);
}
