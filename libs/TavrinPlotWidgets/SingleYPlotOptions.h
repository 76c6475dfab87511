#pragma once

#include <QString>

// How a SingleYPlot labels its axes and whether it offers its context menu.
struct SingleYPlotOptions
{
    QString x_label;
    QString x_unit;
    QString y_label;
    QString y_unit;
    QString font_family = QStringLiteral("Open Sans");
    int label_font_size = 14;
    int tick_font_size = 12;
    bool enable_menu = false;
};
