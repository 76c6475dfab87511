#pragma once

#include <QWidget>

class CountHistogram;
class QCPBars;
class QCPGraph;
class QCustomPlot;
class QLabel;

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Replots now when shown, else once shown: a hidden tab's replot would only
    // add to the time the window waits for new figures.
    void redraw();

    QLabel *const m_note;
    bool m_stale = false;
};
