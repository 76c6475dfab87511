#include "DataPlotWidget.h"

#include "DenseLineGraph.h"
#include "InfiniteLine.h"
#include "MarkerTextField.h"
#include "PlotViewBar.h"
#include "SingleYPlot.h"

#include <QApplication>
#include <QGridLayout>
#include <QPalette>

namespace {

SingleYPlotOptions countsPlot()
{
    SingleYPlotOptions options;
    options.y_label = QStringLiteral("Counts");
    return options;
}

} // namespace

DataPlotWidget::DataPlotWidget(QWidget *parent)
    : QGroupBox(parent)
    , signal_plot(new SingleYPlot(countsPlot(), this))
    , data_curve(new DenseLineGraph(signal_plot->xAxis, signal_plot->yAxis))
    // The plot owns its items; as items they never widen the auto-ranged view.
    , h_line(new InfiniteLine(signal_plot, Qt::Horizontal))
    , v_line(new InfiniteLine(signal_plot, Qt::Vertical))
    , marker_field(new MarkerTextField(signal_plot))
    , view_bar(new PlotViewBar(this))
{
    signal_plot->setMenuEnabled(true);
    data_curve->setPen(QPen(QColor(0x41, 0x8F, 0xDE), CURVE_WIDTH));
    data_curve->setLineStyle(QCPGraph::lsLine);
    data_curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // A dense curve is thousands of tall strokes a frame; smoothing their edges
    // would cost several times the drawing itself.
    data_curve->setAntialiased(false);
    // The presenter hands the curve the few points that draw all samples exactly;
    // QCustomPlot's own sampling would draw something else.
    data_curve->setAdaptiveSampling(false);

    auto *layout = new QGridLayout(this);
    layout->addWidget(signal_plot, 0, 0);
    layout->addWidget(view_bar, 1, 0);
    layout->setRowStretch(0, 1);
    connect(signal_plot, &SingleYPlot::coord_signal, this, &DataPlotWidget::cursor_signal);
    connect(signal_plot, &SingleYPlot::pointerLeft, this, &DataPlotWidget::cursor_left_signal);
}

void DataPlotWidget::setPlotColours(const QString &theme, const PlotColours &line_colours)
{
    const QPalette palette = QApplication::palette();
    const bool dark = theme == QLatin1String("dark");
    const QColor foreground = palette.color(dark ? QPalette::BrightText : QPalette::Shadow);
    const QColor background = palette.color(dark ? QPalette::Dark : QPalette::Light);

    signal_plot->setAxisPen(QPen(foreground, 1));
    signal_plot->setAxisTextColour(foreground);
    signal_plot->setBackgroundColour(background);
    signal_plot->setViewBorder(QPen(foreground, BORDER_WIDTH));
    data_curve->setPen(QPen(QColor::fromString(line_colours.line), CURVE_WIDTH));
    const QPen crossPen(QColor::fromString(line_colours.cross), 1);
    h_line->setPen(crossPen);
    v_line->setPen(crossPen);
    signal_plot->replot(QCustomPlot::rpQueuedReplot);
}
