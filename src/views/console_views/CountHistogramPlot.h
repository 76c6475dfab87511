#pragma once

#include <QWidget>

class CountHistogram;
class QCPBars;
class QCPGraph;
class QCustomPlot;
class QLabel;
class ReplotWhenShown;

// How often each count occurred, as bars, with the readings pure counting noise would
// put in each bin drawn over them, and below the plot the variance over the mean of
// the absolute counts, or why it is not given.
class CountHistogramPlot : public QWidget
{
    Q_OBJECT

public:
    explicit CountHistogramPlot(QWidget *parent = nullptr);

    void showHistogram(const CountHistogram &histogram);
    void showMessage(const QString &message);

    QString note() const;

    QCustomPlot *const plot;
    QCPBars *const bars;
    QCPGraph *const expected;

private:
    QLabel *const m_note;
    ReplotWhenShown *const m_replot;
};
