/*
 * Throttles positions with a single-shot precise timer and an elapsed timer started at each
 * delivery. report stores the newest position and either delivers it at once or arms the timer for
 * the rest of the interval. When the timer fires, deliverPending checks the elapsed time again.
 * Only one position waits at a time, so intermediate ones are dropped.
 */
#include "PositionRateLimiter.h"

#include <algorithm>

namespace {

constexpr qint64 NANOSECONDS_PER_SECOND = 1'000'000'000;
constexpr qint64 NANOSECONDS_PER_MILLISECOND = 1'000'000;

} // namespace

// The rate must be above zero: 60 gives an interval of 16,666,666 ns.
PositionRateLimiter::PositionRateLimiter(int rate, QObject *parent)
    : QObject(parent)
    , m_interval(NANOSECONDS_PER_SECOND / rate)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PositionRateLimiter::deliverPending);
}

void PositionRateLimiter::report(const QPointF &position)
{
    m_pending = position;
    // While the timer runs, a new position only replaces the waiting one, which goes out when the
    // timer fires.
    if (m_timer.isActive())
        return;
    // An invalid elapsed timer means nothing has been delivered yet, so the first position goes
    // out at once.
    if (!m_sinceDelivery.isValid() || m_sinceDelivery.nsecsElapsed() >= m_interval) {
        deliverPending();
        return;
    }
    waitForRest();
}

void PositionRateLimiter::cancel()
{
    m_timer.stop();
    m_pending.reset();
}

void PositionRateLimiter::deliverPending()
{
    if (!m_pending)
        return;
    // A timer may wake a little early; the interval is a promise.
    if (m_sinceDelivery.isValid() && m_sinceDelivery.nsecsElapsed() < m_interval) {
        waitForRest();
        return;
    }
    const QPointF position = *m_pending;
    m_pending.reset();
    m_sinceDelivery.start();
    emit delivered(position);
}

void PositionRateLimiter::waitForRest()
{
    const qint64 rest = m_interval - m_sinceDelivery.nsecsElapsed();
    // Rounds up to whole milliseconds, so 3,200,000 ns left gives 4 ms and rounding alone never
    // makes the wait short; a negative rest becomes 0.
    const qint64 milliseconds = (std::max<qint64>(rest, 0) + NANOSECONDS_PER_MILLISECOND - 1)
        / NANOSECONDS_PER_MILLISECOND;
    m_timer.start(static_cast<int>(milliseconds));
}
