/*
 * Computes the Allan deviation of counts or of fractional values at averaging factors 1, 2, 4 and
 * so on, over the stretches of readings given by ReadingIntervals. Prefix sums make each window's
 * sum the difference of two entries, so each factor takes one pass over the readings. Factors are
 * shared in turn among up to four threads, each writing only its own point. Each point gets
 * white-noise degrees of freedom summed over stretches and a chi-squared confidence interval, and
 * points with no differences are dropped.
 */
#include "AllanDeviation.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace {

// How many differences go between two looks at the stop token.
constexpr qsizetype STOP_CHECK_EVERY = 1 << 20;
constexpr unsigned MAX_THREADS = 4;

// "12.8", "0.00361", "1024": `digits` significant digits, never an exponent.
QString significant(double value, int digits)
{
    // Zero, negative or NaN values have no logarithm to take and are printed with no decimals.
    if (!(value > 0.0))
        return QString::number(value, 'f', 0);
    // The decimals are digits - 1 - magnitude: at three digits 0.00361 has magnitude -3 and gets 5
    // decimals, while 1024 has magnitude 3 and gets none.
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
    // No bounds without positive degrees of freedom and a finite deviation.
    if (!(edf > 0.0) || !std::isfinite(adev))
        return { std::nan(""), std::nan("") };
    const boost::math::chi_squared distribution(edf);
    const double tail = (1.0 - AllanDeviation::CONFIDENCE) / 2.0;
    const double upper = boost::math::quantile(distribution, 1.0 - tail);
    const double lower = boost::math::quantile(distribution, tail);
    // The upper chi-squared quantile gives the lower bound, the lower quantile the upper one.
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
    // With 1000 values at m = 1, n = 1001 and the result is (1500 - 1998/1001) * 4/9, about 665.8.
    const double factor = double(m);
    return (3.0 * (n - 1.0) / (2.0 * factor) - 2.0 * (n - 2.0) / n)
        * (4.0 * factor * factor / (4.0 * factor * factor + 5.0));
}

template <typename Sum, typename Value>
std::optional<AllanDeviation> AllanDeviation::run(
    std::span<const Value> values, const ReadingIntervals &intervals, std::stop_token stop)
{
    // Values and intervals must pair one to one, as stretch starts index both.
    if (qsizetype(values.size()) != intervals.readings())
        throw std::invalid_argument("the counts and their intervals differ in number");
    AllanDeviation result(intervals);
    const std::vector<Sum> sums = prefixSums<Sum>(values);
    const std::vector<qint64> factors = factorsOf(intervals);
    std::vector<Point> points(factors.size());
    {
        // Every factor takes about as long as another: the threads take turns.
        const auto threads
            = size_t(std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS));
        std::vector<std::jthread> workers;
        // Thread t takes factors t, t + threads and so on, so each point has one writer; there are
        // never more threads than factors.
        for (size_t t = 0; t < std::min(threads, factors.size()); ++t)
            workers.emplace_back([&, t] {
                for (size_t k = t; k < factors.size(); k += threads)
                    points[k] = pointAt(sums, intervals, factors[k], stop);
            });
    }
    // A stop leaves points half done, so nothing is returned.
    if (stop.stop_requested())
        return std::nullopt;
    for (const Point &point : points) {
        // A factor whose stretches all hold fewer than 2m readings has averages but no
        // differences, and is left out.
        if (point.terms > 0)
            result.m_points.push_back(point);
    }
    return result;
}

std::vector<qint64> AllanDeviation::factorsOf(const ReadingIntervals &intervals)
{
    std::vector<qint64> factors;
    const auto stretches = qsizetype(intervals.stretchStarts().size());
    // Doubles m while the stretches together still hold MIN_AVERAGES whole averages of m readings;
    // a stretch's leftover readings count for nothing.
    for (qint64 m = 1;; m *= 2) {
        qsizetype averages = 0;
        for (qsizetype s = 0; s < stretches; ++s)
            averages += intervals.stretchLength(s) / m;
        if (averages < MIN_AVERAGES)
            return factors;
        factors.push_back(m);
    }
}

template <typename Sum>
AllanDeviation::Point AllanDeviation::pointAt(
    const std::vector<Sum> &sums, const ReadingIntervals &intervals, qint64 m, std::stop_token stop)
{
    // Exact differences of counts square well in doubles; fractions keep their extended
    // precision. Four partial sums keep the additions from waiting on each other.
    using Square = std::conditional_t<std::is_integral_v<Sum>, double, long double>;
    Square partial[4] = {};
    Point point { .m = m, .tau_s = double(m) * intervals.tau0Seconds() };
    for (qsizetype s = 0; s < qsizetype(intervals.stretchStarts().size()); ++s) {
        const qsizetype length = intervals.stretchLength(s);
        // A stretch of L readings gives L - 2m + 1 overlapping differences: 10 readings at m = 2
        // give 7.
        const qsizetype terms = length - 2 * m + 1;
        if (terms <= 0)
            continue;
        const Sum *base = sums.data() + intervals.stretchStarts()[size_t(s)];
        for (qsizetype j = 0; j < terms; ++j) {
            // The stop token is looked at every STOP_CHECK_EVERY differences from each stretch's
            // start; the point returned then is incomplete.
            if (j % STOP_CHECK_EVERY == 0 && stop.stop_requested())
                return point;
            // The second window's sum minus the first's, m times the difference of their averages;
            // the scale below divides m squared back out, with the factor 2 of the Allan variance.
            const auto difference
                = static_cast<Square>(base[j + 2 * m] - 2 * base[j + m] + base[j]);
            partial[j % 4] += difference * difference;
        }
        point.terms += terms;
        point.edf += whiteNoiseEdf(length, m);
    }
    if (point.terms == 0)
        return point;
    const long double squares = static_cast<long double>(partial[0] + partial[1])
        + static_cast<long double>(partial[2] + partial[3]);
    const long double scale = 2.0L * static_cast<long double>(m) * static_cast<long double>(m)
        * static_cast<long double>(point.terms);
    point.adev = double(std::sqrt(squares / scale));
    const Bounds bounds = confidenceInterval(point.adev, point.edf);
    point.lo = bounds.lo;
    point.hi = bounds.hi;
    return point;
}

std::optional<AllanDeviation::Point> AllanDeviation::minimum() const
{
    std::optional<Point> lowest;
    for (const Point &point : m_points) {
        // Ties keep the earlier point, the shorter averaging time.
        if (!lowest || point.adev < lowest->adev)
            lowest = point;
    }
    return lowest;
}

QString AllanDeviation::minimumText() const
{
    const std::optional<Point> lowest = minimum();
    // Empty when no factor gave a point.
    if (!lowest)
        return {};
    return QStringLiteral("best averaging time %1 s, \u03c3 = %2 counts")
        .arg(significant(lowest->tau_s, 3), significant(lowest->adev, 2));
}
