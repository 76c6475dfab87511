#include "ShownTab.h"

#include "SingleYPlot.h"
#include "util/Defaults.h"
#include "views/console_views/DataPlotWidget.h"

#include <QCoreApplication>

ShownTab::ShownTab(const QSize &plotSize)
{
    const QString dark = QStringLiteral("dark");
    data_plot->setPlotColours(
        dark, { Defaults::LINE_COLOUR.value(dark), Defaults::CROSS_COLOUR.value(dark) });
    resize(plotSize + QSize(400, 100));
    show();
    // The layout decides the plot's share; grow or shrink the tab until it is right.
    for (int attempt = 0; attempt < 5 && plotWidget().size() != plotSize; ++attempt) {
        QCoreApplication::processEvents();
        resize(size() + plotSize - plotWidget().size());
        QCoreApplication::processEvents();
    }
}

SingleYPlot &ShownTab::plotWidget() const
{
    return *data_plot->signal_plot;
}
