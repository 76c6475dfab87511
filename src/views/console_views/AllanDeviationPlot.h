#pragma once

#include <QWidget>

class AllanDeviation;
class QCPErrorBars;
class QCPGraph;
class QCPItemText;
class QCustomPlot;
class QLabel;

// The Allan deviation of a stretch of readings on log-log axes: one point per
// averaging time with its confidence interval as error bars, the lowest point marked
// and named, and below the plot what the reader should know about the readings'
// spacing.
class AllanDeviationPlot : public QWidget
{
    Q_OBJECT

public:
    explicit AllanDeviationPlot(QWidget *parent = nullptr);

    void showDeviation(const AllanDeviation &deviation);
    // Clears the plot and says why there is nothing to show.
    void showMessage(const QString &message);

    // What is said below the plot: the spacing's remark or the message.
    QString note() const;
    // The label at the lowest point; empty without one.
    QString minimumText() const;

    QCustomPlot *const plot;
    QCPGraph *const curve;
    QCPErrorBars *const error_bars;
    QCPGraph *const lowest;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Replots now when shown, else once shown: a hidden tab's replot would only
    // add to the time the window waits for new figures.
    void redraw();

    QCPItemText *const m_lowest_label;
    QLabel *const m_note;
    bool m_stale = false;
};
