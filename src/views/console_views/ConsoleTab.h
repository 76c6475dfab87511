#pragma once

#include <QWidget>

class DataDisplay;
class DataPlotWidget;
class MarkerListView;
class PlotControlWidget;
class StatisticsPanel;

// The console's one screen: read-outs and plot controls stacked at the top left,
// the plot taking all the remaining room. Right of the plot, the statistics and the
// marker list when they are shown; hidden, they take no room.
class ConsoleTab : public QWidget
{
    Q_OBJECT

public:
    explicit ConsoleTab(QWidget *parent = nullptr);

    DataDisplay *const data_display;
    PlotControlWidget *const plot_controls;
    DataPlotWidget *const data_plot;
    StatisticsPanel *const statistics_panel;
    MarkerListView *const marker_list;
};
