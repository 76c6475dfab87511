#include "ConsoleTab.h"

#include "DataDisplay.h"
#include "DataPlotWidget.h"
#include "PlotControlWidget.h"

#include <QGridLayout>

ConsoleTab::ConsoleTab(QWidget *parent)
    : QWidget(parent)
    , data_display(new DataDisplay(this))
    , plot_controls(new PlotControlWidget(this))
    , data_plot(new DataPlotWidget(this))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(data_display, 0, 0);
    layout->addWidget(plot_controls, 1, 0);
    layout->addWidget(data_plot, 0, 1, 3, 1);
    // Row 2 of the left column stays empty and takes the spare height.
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(2, 1);
}
