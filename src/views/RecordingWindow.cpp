/*
 * Builds a separate top-level window for looking at a recording, and it deletes itself when
 * closed. The window has a count-over-elapsed-time plot with a single curve, and a red problems
 * label that stays hidden until used. Under the plot sits a row with the statistics panel and the
 * counting view, split from the plot vertically. No readings are loaded here; they reach the
 * window through its public members.
 */
#include "RecordingWindow.h"

#include "DenseLineGraph.h"
#include "SingleYPlot.h"
#include "views/console_views/CountingStatisticsView.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/StatisticsPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

SingleYPlotOptions plotOptions()
{
    SingleYPlotOptions options;
    options.x_label = RecordingWindow::tr("Elapsed time");
    options.x_unit = RecordingWindow::tr("s");
    options.y_label = RecordingWindow::tr("Count");
    return options;
}

} // namespace

RecordingWindow::RecordingWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , plot(new SingleYPlot(plotOptions(), this))
    , curve(new DenseLineGraph(plot->xAxis, plot->yAxis))
    , problems_label(new QLabel(this))
    , statistics_panel(new StatisticsPanel(this))
    , counting_view(new CountingStatisticsView(this))
{
    // Closing destroys the window and every child, so any pointer kept to its members must not be
    // used once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Recorded readings are never zeroed afresh; the figures live beside the plot.
    statistics_panel->zero_button->hide();
    statistics_panel->counting_button->hide();
    // Lets a stretch be dragged across the plot, so the figures can cover that stretch instead of
    // the whole view.
    plot->setSelectingStretches(true);
    // Drawn as the live plot draws its curve, from the same few points per pixel column:
    // unsmoothed, unsampled, as column bars where the readings are dense.
    curve->setPen(QPen(QColor(0x41, 0x8F, 0xDE), DataPlotWidget::CURVE_WIDTH));
    curve->setLineStyle(QCPGraph::lsLine);
    curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    curve->setAntialiased(false);
    curve->setAdaptiveSampling(false);
    problems_label->setWordWrap(true);
    problems_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problems_label->setStyleSheet(QStringLiteral("color: #b00020"));
    // Hidden until there is something to report, so an empty label takes no space above the
    // splitter.
    problems_label->hide();

    auto *figures = new QWidget(this);
    auto *row = new QHBoxLayout(figures);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(statistics_panel);
    // Stretch 1 gives the counting view all spare width, while the statistics panel keeps its own
    // size.
    row->addWidget(counting_view, 1);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(plot);
    splitter->addWidget(figures);
    // A 3 to 2 share of the height: of about 800 px, roughly 480 go to the plot and 320 to the
    // figures.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(problems_label);
    layout->addWidget(splitter, 1);
    resize(1100, 800);
}
