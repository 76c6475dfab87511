#pragma once

#include <QWidget>

class CountingStatisticsView;
class QCPGraph;
class QLabel;
class SingleYPlot;
class StatisticsPanel;

// A recording read back, to look at and not to change: all its readings along the
// time axis with its event rows as marker lines, the statistics of the view or of a
// stretch dragged across it, and their Allan deviation and histogram. A window of its
// own, so the live console stays as it is beside it.
class RecordingWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingWindow(QWidget *parent = nullptr);

    SingleYPlot *const plot;
    QCPGraph *const curve;
    // What the reader found amiss in the file, if anything.
    QLabel *const problems_label;
    StatisticsPanel *const statistics_panel;
    CountingStatisticsView *const counting_view;
};
