#include "AllanDeviation.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <cmath>

namespace {

// How many differences go between two looks at the stop token.
constexpr qsizetype STOP_CHECK_EVERY = 1 << 20;

// "12.8", "0.00361", "1024": `digits` significant digits, never an exponent.
QString significant(double value, int digits)
{
    if (!(value > 0.0))
        return QString::number(value, 'f', 0);
    const int magnitude = int(std::floor(std::log10(value)));
    return QString::number(value, 'f', std::max(0, digits - 1 - magnitude));
}

struct Bounds
{
    double lo;
    double hi;
};

Bounds confidenceInterval(double adev, double edf)
{
    if (!(edf > 0.0) || !std::isfinite(adev))
        return { std::nan(""), std::nan("") };
    const boost::math::chi_squared distribution(edf);
    const double tail = (1.0 - AllanDeviation::CONFIDENCE) / 2.0;
    const double upper = boost::math::quantile(distribution, 1.0 - tail);
    const double lower = boost::math::quantile(distribution, tail);
    return { adev * std::sqrt(edf / upper), adev * std::sqrt(edf / lower) };
}

// The prefix sums of the values: exact in 64 bits for counts, in extended precision
// for fractions.
template <typename Sum, typename Value> std::vector<Sum> prefixSums(std::span<const Value> values)
{
    std::vector<Sum> sums(values.size() + 1);
    Sum running = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        running += Sum(values[i]);
        sums[i + 1] = running;
    }
    return sums;
}

} // namespace

std::optional<AllanDeviation> AllanDeviation::compute(
    std::span<const qint32> counts, const ReadingIntervals &intervals, std::stop_token stop)
{
    return run<qint64>(counts, intervals, stop);
}

std::optional<AllanDeviation> AllanDeviation::compute(
    std::span<const double> values, const ReadingIntervals &intervals, std::stop_token stop)
{
    return run<long double>(values, intervals, stop);
}

double AllanDeviation::whiteNoiseEdf(qint64 values, qint64 m)
{
    // In phase points, one more than the values whose differences they are.
    const double n = double(values) + 1.0;
    const double factor = double(m);
    return (3.0 * (n - 1.0) / (2.0 * factor) - 2.0 * (n - 2.0) / n)
        * (4.0 * factor * factor / (4.0 * factor * factor + 5.0));
}

template <typename Sum, typename Value>
std::optional<AllanDeviation> AllanDeviation::run(
    std::span<const Value> values, const ReadingIntervals &intervals, std::stop_token stop)
{
    Q_ASSERT(qsizetype(values.size()) == intervals.readings());
    AllanDeviation result(intervals);
    const std::vector<Sum> sums = prefixSums<Sum>(values);
    const auto stretches = qsizetype(intervals.stretchStarts().size());
    for (qint64 m = 1;; m *= 2) {
        qsizetype averages = 0;
        for (qsizetype s = 0; s < stretches; ++s)
            averages += intervals.stretchLength(s) / m;
        if (averages < MIN_AVERAGES)
            break;
        long double squares = 0.0L;
        Point point { .m = m, .tau_s = double(m) * intervals.tau0Seconds() };
        for (qsizetype s = 0; s < stretches; ++s) {
            const qsizetype start = intervals.stretchStarts()[size_t(s)];
            const qsizetype length = intervals.stretchLength(s);
            const qsizetype terms = length - 2 * m + 1;
            if (terms <= 0)
                continue;
            const Sum *base = sums.data() + start;
            for (qsizetype j = 0; j < terms; ++j) {
                if (j % STOP_CHECK_EVERY == 0 && stop.stop_requested())
                    return std::nullopt;
                const Sum difference = base[j + 2 * m] - 2 * base[j + m] + base[j];
                const auto value = static_cast<long double>(difference);
                squares += value * value;
            }
            point.terms += terms;
            point.edf += whiteNoiseEdf(length, m);
        }
        if (point.terms == 0)
            break;
        const long double scale = 2.0L * static_cast<long double>(m) * static_cast<long double>(m)
            * static_cast<long double>(point.terms);
        point.adev = double(std::sqrt(squares / scale));
        const Bounds bounds = confidenceInterval(point.adev, point.edf);
        point.lo = bounds.lo;
        point.hi = bounds.hi;
        result.m_points.push_back(point);
    }
    return result;
}

std::optional<AllanDeviation::Point> AllanDeviation::minimum() const
{
    std::optional<Point> lowest;
    for (const Point &point : m_points) {
        if (!lowest || point.adev < lowest->adev)
            lowest = point;
    }
    return lowest;
}

QString AllanDeviation::minimumText() const
{
    const std::optional<Point> lowest = minimum();
    if (!lowest)
        return {};
    return QStringLiteral("best averaging time %1 s, \u03c3 = %2 counts")
        .arg(significant(lowest->tau_s, 3), significant(lowest->adev, 2));
}
