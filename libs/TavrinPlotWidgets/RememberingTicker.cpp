/*
 * Caches the last ticker output under every input that shapes it. generate builds a Request, runs
 * the base ticker only when that differs from the last one, and copies the stored results out.
 * Only one result is kept, so requests that alternate recompute each time.
 */
#include "RememberingTicker.h"

bool RememberingTicker::Request::operator==(const Request &other) const
{
    return range == other.range && locale == other.locale && formatChar == other.formatChar
        && precision == other.precision && strategy == other.strategy
        && tickCount == other.tickCount && tickOrigin == other.tickOrigin
        && subTicks == other.subTicks && labels == other.labels;
}

void RememberingTicker::generate(const QCPRange &range, const QLocale &locale, QChar formatChar,
    int precision, QVector<double> &ticks, QVector<double> *subTicks, QVector<QString> *tickLabels)
{
    const Request request { range, locale, formatChar, precision, tickStepStrategy(), tickCount(),
        tickOrigin(), subTicks != nullptr, tickLabels != nullptr };
    // An empty optional differs from any Request, so the first call always computes.
    if (request != m_last) {
        // Outputs not asked for are not produced, but asking for them later changes the Request
        // and recomputes.
        QCPAxisTicker::generate(range, locale, formatChar, precision, m_ticks,
            subTicks ? &m_subTicks : nullptr, tickLabels ? &m_labels : nullptr);
        m_last = request;
    }
    ticks = m_ticks;
    if (subTicks)
        *subTicks = m_subTicks;
    if (tickLabels)
        *tickLabels = m_labels;
}
