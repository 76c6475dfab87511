#pragma once

#include "models/data_models/MarkerList.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class DataPlotPresenter;
class DataPlotWidget;
class MarkerLine;
class MarkerListView;

// Numbered markers on the plot's readings, and the gaps where the detector was away.
//
// The marker button and key M mark the latest reading at once and open a small
// field for an optional text; the marker is written (to a running recording) when
// its text is settled, with the moment it was set. A marker's line stays on its
// reading as the ring scrolls and leaves the plot with it; the list keeps every
// marker of the session.
class MarkerPresenter : public QObject
{
    Q_OBJECT

public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    MarkerPresenter(DataPlotWidget *plot_view, MarkerListView *list_view, DataPlotPresenter *plot,
        QObject *parent = nullptr);
    ~MarkerPresenter() override;

    const MarkerList &markers() const { return m_markers; }
    // The lines on the plot, markers and gaps, in the order they were set.
    std::vector<const MarkerLine *> lines() const;

public slots:
    // Marks the latest reading and opens the text field.
    void addMarker();
    // The detector came back after gap_ms: the next reading is the first after the gap.
    void addGap(qint64 gap_ms);
    void showList(bool shown);

signals:
    // A marker's text is settled (possibly empty). `set_at` is when it was set.
    void marker_signal(int number, const QString &text, SteadyTime set_at);

private:
    // A line on the plot for the reading with this sequence number.
    struct Line
    {
        qint64 reading = 0;
        std::unique_ptr<MarkerLine> item;
    };

    void textFinished(int number, const QString &text);
    void placeLines();
    void plotCleared();
    void addLine(qint64 reading, const QString &label, Qt::PenStyle style);

    DataPlotWidget *const m_plot_view;
    MarkerListView *const m_list_view;
    DataPlotPresenter *const m_plot;
    MarkerList m_markers;
    std::vector<SteadyTime> m_set_at;
    std::vector<Line> m_lines;
};
