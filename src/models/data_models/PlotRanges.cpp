/*
 * Turns the texts of the plot's range fields into a PlotRanges, or into the first reason they
 * cannot be one. The count ends are checked as a pair first, then each span on its own. text()
 * writes numbers in the C locale, which number() tries first, so shown values read back on the
 * first try.
 */
#include "PlotRanges.h"

#include <QLocale>

#include <cmath>

std::optional<double> PlotRanges::number(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The C locale first, so "2.5" reads the same everywhere; the user's locale is tried only when
    // that fails.
    double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale().toDouble(trimmed, &ok);
    // Text that parses to infinity or NaN is refused like any non-number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString PlotRanges::text(double value)
{
    return QLocale::c().toString(value, 'g', 15);
}

QString PlotRanges::spanText(double span)
{
    // 0 stands for all and shows as an empty field.
    return span > 0 ? text(span) : QString();
}

std::optional<double> PlotRanges::span(const QString &text, const QString &field, QString &error)
{
    // Empty asks for all; it is not an error.
    if (text.trimmed().isEmpty())
        return 0.0;
    const std::optional<double> value = number(text);
    if (!value) {
        error = tr("%1: \"%2\" is not a number.").arg(field, text.trimmed());
        return std::nullopt;
    }
    // 0 and negatives are refused, since 0 already means all.
    if (*value <= 0) {
        error = tr("%1 must be above 0, or empty to show all.").arg(field);
        return std::nullopt;
    }
    return value;
}

PlotRanges::Parsed PlotRanges::parse(const QString &minimum, const QString &maximum,
    const QString &reading_span, const QString &time_span, bool logarithmic)
{
    PlotRanges ranges;
    const bool noMinimum = minimum.trimmed().isEmpty();
    const bool noMaximum = maximum.trimmed().isEmpty();
    if (noMinimum != noMaximum)
        return { std::nullopt,
            tr("Type both the minimum and the maximum count, or neither for an automatic "
               "count axis.") };
    if (!noMinimum) {
        const std::optional<double> low = number(minimum);
        if (!low)
            return { std::nullopt,
                tr("Minimum count: \"%1\" is not a number.").arg(minimum.trimmed()) };
        const std::optional<double> high = number(maximum);
        if (!high)
            return { std::nullopt,
                tr("Maximum count: \"%1\" is not a number.").arg(maximum.trimmed()) };
        // Equal ends are refused too, e.g. 5 and 5.
        if (*low >= *high)
            return { std::nullopt,
                tr("The minimum count (%1) must be below the maximum (%2).")
                    .arg(text(*low), text(*high)) };
        // E.g. 0 to 100 is refused on a logarithmic axis.
        if (logarithmic && *low <= 0)
            return { std::nullopt,
                tr("On the logarithmic count axis the minimum must be above 0.") };
        // counts stays empty when both fields are, meaning an automatic axis.
        ranges.counts = CountRange { *low, *high };
    }
    QString error;
    const std::optional<double> readings = span(reading_span, tr("Readings shown"), error);
    if (!readings)
        return { std::nullopt, error };
    const std::optional<double> seconds = span(time_span, tr("Seconds shown"), error);
    if (!seconds)
        return { std::nullopt, error };
    ranges.reading_span = *readings;
    ranges.time_span = *seconds;
    return { ranges, {} };
}
