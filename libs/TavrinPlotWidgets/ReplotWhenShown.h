#pragma once

#include <QObject>

class QCustomPlot;

// Replots a plot at once while it is visible, else once it is shown: a hidden tab's
// replot would only add to the time its window waits for new figures.
class ReplotWhenShown : public QObject
{
    Q_OBJECT

public:
    // Goes with the plot.
    explicit ReplotWhenShown(QCustomPlot *plot);

    void request();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCustomPlot *const m_plot;
    bool m_stale = false;
};
