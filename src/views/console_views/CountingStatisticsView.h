#pragma once

#include <QWidget>

class AllanDeviationPlot;
class CountHistogramPlot;
struct CountingFigures;
class QLabel;
class QTabWidget;

// The Allan deviation and the histogram of a stretch of readings, a tab each, under a
// line that says which readings they are of and whether they are being worked out.
class CountingStatisticsView : public QWidget
{
    Q_OBJECT

public:
    explicit CountingStatisticsView(QWidget *parent = nullptr);

    // Which readings the figures shown or coming are of.
    void setScope(const QString &scope);
    QString scope() const;
    // The figures are being worked out; the last ones stay until the new ones come.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void showFigures(const CountingFigures &figures);
    void showMessage(const QString &message);

    QTabWidget *const tabs;
    AllanDeviationPlot *const allan_plot;
    CountHistogramPlot *const histogram_plot;

private:
    void showState();

    QLabel *const m_scope;
    QString m_scope_text;
    bool m_busy = false;
};
