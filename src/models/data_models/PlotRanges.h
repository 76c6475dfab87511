#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

// The plot's ranges as the user typed them: both ends of the count axis, or neither for
// an automatic one, and how much of the x axis a live view shows in each of its modes
// (0 for all of it).
class PlotRanges
{
    Q_DECLARE_TR_FUNCTIONS(PlotRanges)

public:
    struct CountRange
    {
        double minimum = 0;
        double maximum = 0;

        bool operator==(const CountRange &) const = default;
    };

    // What was typed, or why it cannot be taken.
    struct Parsed;

    std::optional<CountRange> counts;
    double reading_span = 0;
    // Seconds.
    double time_span = 0;

    bool operator==(const PlotRanges &) const = default;

    // Empty texts mean automatic (counts) or all (spans). Numbers in the C locale or the
    // user's; a count axis on a logarithmic scale must start above 0.
    static Parsed parse(const QString &minimum, const QString &maximum, const QString &reading_span,
        const QString &time_span, bool logarithmic);
    // A number as parse() reads it back.
    static QString text(double value);
    // A span as typed: empty for all.
    static QString spanText(double span);

private:
    static std::optional<double> number(const QString &text);
    // A span typed into `field`, or why it is not one.
    static std::optional<double> span(const QString &text, const QString &field, QString &error);
};

struct PlotRanges::Parsed
{
    std::optional<PlotRanges> ranges;
    QString error;
};
