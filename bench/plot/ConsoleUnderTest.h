#pragma once

#include "ShownTab.h"
#include "presenters/PdConsolePresenter.h"

#include <QThreadPool>

class DataPlotPresenter;
class SimulatedSensor;

// The console's tab and its presenter as the main window builds them, the tab shown
// with the plot widget at a given size.
class ConsoleUnderTest
{
public:
    explicit ConsoleUnderTest(const QSize &plotSize);

    PdConsolePresenter &presenter() { return m_presenter; }
    DataPlotPresenter &plot() { return *m_presenter.plot_presenter(); }
    SingleYPlot &plotWidget() { return m_tab.plotWidget(); }
    ShownTab &tab() { return m_tab; }

    // As the user sets it: the number in the data-points box, then leaving the box.
    void setLength(int length);
    // Puts counts of the sensor straight into the plot's buffer, then draws it once.
    void fill(qsizetype count, SimulatedSensor &sensor);

private:
    QThreadPool m_pool;
    ShownTab m_tab;
    PdConsolePresenter m_presenter { &m_tab, &m_pool };
};
