#include "ConsoleTab.h"

#include "DataDisplay.h"
#include "DataPlotWidget.h"
#include "MarkerListView.h"
#include "PlotControlWidget.h"
#include "StatisticsPanel.h"

#include <QGridLayout>
#include <QVBoxLayout>

ConsoleTab::ConsoleTab(QWidget *parent)
    : QWidget(parent)
    , data_display(new DataDisplay(this))
    , plot_controls(new PlotControlWidget(this))
    , data_plot(new DataPlotWidget(this))
    , statistics_panel(new StatisticsPanel(this))
    , marker_list(new MarkerListView(this))
{
    statistics_panel->hide();
    marker_list->hide();
    // Wide enough for the longest figure, so that changing numbers never move the plot.
    const int sideWidth = statistics_panel->fontMetrics().horizontalAdvance(
                              QStringLiteral("Standard deviation  -16777215.00 counts"))
        + 4 * statistics_panel->fontMetrics().averageCharWidth();
    statistics_panel->setFixedWidth(sideWidth);
    marker_list->setFixedWidth(sideWidth);
    auto *side = new QVBoxLayout;
    side->addWidget(statistics_panel);
    side->addWidget(marker_list, 1);
    // Without the list, the statistics stay at the top.
    side->addStretch();

    auto *layout = new QGridLayout(this);
    layout->addWidget(data_display, 0, 0);
    layout->addWidget(plot_controls, 1, 0);
    layout->addWidget(data_plot, 0, 1, 3, 1);
    layout->addLayout(side, 0, 2, 3, 1);
    // Row 2 of the left column stays empty and takes the spare height.
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(2, 1);
    connect(
        data_plot, &DataPlotWidget::cursor_left_signal, data_display, &DataDisplay::clearCursor);
}
