/*
 * Builds the console's tab and presenter for a bench in the dark theme, and drives them as a user
 * or a data source would: it sets the plot length through the data-points spin box and prefills
 * the plot's buffer.
 */
#include "ConsoleUnderTest.h"

#include "BoundedSpinBox.h"
#include "SimulatedSensor.h"
#include "presenters/DataPlotPresenter.h"
#include "views/console_views/PlotControlWidget.h"

#include <QCoreApplication>

// The presenter is given the tab's address, so the header declares the tab before the presenter to
// have it built first.
ConsoleUnderTest::ConsoleUnderTest(const QSize &plotSize)
    : m_tab(plotSize)
{
    m_presenter.updateTheme(QStringLiteral("dark"));
}

void ConsoleUnderTest::setLength(int length)
{
    BoundedSpinBox *box = m_tab.plot_controls->data_points_box;
    box->setValue(length);
    emit box->editingFinished();
}

void ConsoleUnderTest::fill(qsizetype count, SimulatedSensor &sensor)
{
    for (qsizetype index = 0; index < count; ++index)
        plot().updatePlot(sensor.count());
    plot().plotData();
    QCoreApplication::processEvents();
}
