#pragma once

#include "DenseLineGraph.h"

#include "models/data_models/PlotColours.h"

#include <QGroupBox>
#include <QPointF>

class InfiniteLine;
class MarkerTextField;
class PlotViewBar;
class QCPGraph;
class SingleYPlot;

// The console's plot: the counts curve and a crosshair of two lines on a plot
// whose context menu offers the view's own range and mouse controls, and the field
// in which a new marker gets its text, over the plot while it is open; under the plot
// the bar of the view's own controls.
class DataPlotWidget : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int CURVE_WIDTH = 3;
    static constexpr int BORDER_WIDTH = 2;

    explicit DataPlotWidget(QWidget *parent = nullptr);

    // Axes, text, background and border from the application palette for theme
    // "dark" or any other, curve and crosshair from line_colours.
    void setPlotColours(const QString &theme, const PlotColours &line_colours);

    SingleYPlot *const signal_plot;
    DenseLineGraph *const data_curve;
    InfiniteLine *const h_line;
    InfiniteLine *const v_line;
    MarkerTextField *const marker_field;
    // Under the plot.
    PlotViewBar *const view_bar;

signals:
    void cursor_signal(const QPointF &position);
    // The pointer left the plot: the crosshair no longer reads a count.
    void cursor_left_signal();
};
