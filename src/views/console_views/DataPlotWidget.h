#pragma once

#include "DenseLineGraph.h"
#include "PlotImage.h"

#include "models/data_models/PlotColours.h"
#include "models/data_models/PlotRanges.h"

#include <QGroupBox>
#include <QPointF>
#include <QSize>

#include <optional>

class InfiniteLine;
class MarkerTextField;
class PlotViewBar;
class QAction;
class QCPGraph;
class QCPItemText;
class SingleYPlot;

// The console's plot: the counts curve and a crosshair of two lines on a plot
// whose context menu offers the view's own range and mouse controls, and the field
// in which a new marker gets its text, over the plot while it is open; under the plot
// the bar of the view's own controls. The context menu also exports the plot as a
// picture, switches the count axis to a logarithmic scale, takes typed axis ranges and
// shows a running mean of the counts as a second curve; a note in the plot's corner
// says what the plot leaves out.
class DataPlotWidget : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int CURVE_WIDTH = 3;
    static constexpr int BORDER_WIDTH = 2;
    static constexpr int MEAN_WIDTH = 2;

    // A picture of the plot the user asked for.
    struct ImageChoice
    {
        QString path;
        PlotImage::Format format = PlotImage::Format::Png;
        QSize size;
    };

    explicit DataPlotWidget(QWidget *parent = nullptr);

    // Axes, text, background and border from the application palette for theme
    // "dark" or any other, curve and crosshair from line_colours.
    void setPlotColours(const QString &theme, const PlotColours &line_colours);

    // The note over the plot's top left corner; an empty text hides it.
    void setNote(const QString &text);
    QString note() const;

    // The file, format and size of a picture of the plot; none when cancelled. A name
    // typed without a suffix takes the chosen filter's; PNG asks for a size, starting
    // from the plot's own, which the other formats take.
    std::optional<ImageChoice> askImageFile(const QString &starting_dir);
    std::optional<PlotRanges> askRanges(const PlotRanges &ranges, bool logarithmic);
    // The running mean's window in readings; none when cancelled.
    std::optional<int> askMeanWindow(int window);
    void showImageFailure(const QString &path, const QString &reason);

    SingleYPlot *const signal_plot;
    DenseLineGraph *const data_curve;
    // Hidden until the running mean is switched on.
    QCPGraph *const mean_curve;
    InfiniteLine *const h_line;
    InfiniteLine *const v_line;
    MarkerTextField *const marker_field;
    // Under the plot.
    PlotViewBar *const view_bar;
    // In the plot's context menu.
    QAction *const export_action;
    QAction *const ranges_action;
    QAction *const mean_action;
    QAction *const mean_window_action;
    // In the context menu's y axis submenu.
    QAction *const log_action;

signals:
    void cursor_signal(const QPointF &position);
    // The pointer left the plot: the crosshair no longer reads a count.
    void cursor_left_signal();

private:
    void setUpMenu();

    QCPItemText *const m_note;
};
