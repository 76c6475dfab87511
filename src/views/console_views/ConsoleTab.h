#pragma once

#include <QWidget>

class DataDisplay;
class DataPlotWidget;
class PlotControlWidget;

// The console's one screen: read-outs and plot controls stacked at the top left,
// the plot taking all the remaining room.
class ConsoleTab : public QWidget
{
    Q_OBJECT

public:
    explicit ConsoleTab(QWidget *parent = nullptr);

    DataDisplay *const data_display;
    PlotControlWidget *const plot_controls;
    DataPlotWidget *const data_plot;
};
