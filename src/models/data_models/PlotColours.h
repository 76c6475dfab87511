#pragma once

#include <QString>

// The colours of the plot in one theme, each "#" and six hexadecimal digits.
struct PlotColours
{
    QString line;
    QString cross;

    bool operator==(const PlotColours &other) const = default;
};
