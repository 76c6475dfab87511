#pragma once

#include "presenters/CountingStatisticsPresenter.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/StatisticsPresenter.h"
#include "views/console_views/ConsoleTab.h"

#include <QMap>
#include <QString>

#include <vector>

// The console tab's plot with its statistics and their Allan deviation and histogram;
// each reading comes `step_ms` after the one before.
class LiveConsole
{
public:
    explicit LiveConsole(qint64 step_ms = 250);

    void setLength(int length);
    void append(const std::vector<qint32> &counts);
    void append(qint32 count);
    // Draws the plot, and the statistics of it with Measure on.
    void draw();
    // Selects by reading number, 1 the oldest in the plot, both included.
    void select(qint64 from, qint64 to);
    // Opens the counting window and waits for its figures.
    bool openAndWait();
    // The statistics panel's lines by name, without the scope.
    QMap<QString, QString> figures() const;

    ConsoleTab tab;
    DataPlotPresenter plot { tab.plot_controls, tab.data_plot };
    StatisticsPresenter statistics { tab.data_plot, tab.statistics_panel, &plot };
    CountingStatisticsPresenter counting { &statistics, tab.statistics_panel, &plot };

private:
    qint64 m_now = 0;
    const qint64 m_step_ms;
};

// Figures in the panel's lines, "name: value unit", by name.
QMap<QString, QString> figuresByName(const QStringList &lines);
