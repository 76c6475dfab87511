#pragma once

#include <QWidget>

class AllanDeviation;
class QCPErrorBars;
class QCPGraph;
class QCPItemText;
class QCustomPlot;
class QLabel;
class ReplotWhenShown;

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

private:
    QCPItemText *const m_lowest_label;
    QLabel *const m_note;
    ReplotWhenShown *const m_replot;
};
