#pragma once

#include "views/console_views/ConsoleTab.h"

#include <QSize>

class SingleYPlot;

// The console's tab in the dark theme's plot colours, shown on the offscreen
// platform with its plot widget at a given size.
class ShownTab : public ConsoleTab
{
    Q_OBJECT

public:
    explicit ShownTab(const QSize &plotSize);

    SingleYPlot &plotWidget() const;
};
