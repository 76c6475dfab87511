/*
 * Shows the Allan deviation and histogram plots in two tabs under a scope line. setScope and
 * setBusy only record their value and rebuild that line through showState, so they can be called
 * in any order.
 */
#include "CountingStatisticsView.h"

#include "AllanDeviationPlot.h"
#include "CountHistogramPlot.h"
#include "models/data_models/CountingFigures.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

CountingStatisticsView::CountingStatisticsView(QWidget *parent)
    : QWidget(parent)
    , tabs(new QTabWidget(this))
    , allan_plot(new AllanDeviationPlot(tabs))
    , histogram_plot(new CountHistogramPlot(tabs))
    , m_scope(new QLabel(this))
{
    tabs->addTab(allan_plot, tr("Allan Deviation"));
    tabs->addTab(histogram_plot, tr("Histogram"));
    m_scope->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_scope);
    layout->addWidget(tabs, 1);
}

void CountingStatisticsView::setScope(const QString &scope)
{
    m_scope_text = scope;
    showState();
}

QString CountingStatisticsView::scope() const
{
    return m_scope_text;
}

void CountingStatisticsView::setBusy(bool busy)
{
    m_busy = busy;
    showState();
}

void CountingStatisticsView::showFigures(const CountingFigures &figures)
{
    // Each figure is optional; a missing one leaves its plot with whatever it showed before.
    if (figures.allan)
        allan_plot->showDeviation(*figures.allan);
    if (figures.histogram)
        histogram_plot->showHistogram(*figures.histogram);
}

void CountingStatisticsView::showMessage(const QString &message)
{
    // Both tabs get the same message, so neither keeps showing figures of other readings.
    allan_plot->showMessage(message);
    histogram_plot->showMessage(message);
}

void CountingStatisticsView::showState()
{
    // While busy the scope gains an em dash and "working out…", e.g. "Last hour — working out…".
    m_scope->setText(m_busy ? tr("%1 \u2014 working out\u2026").arg(m_scope_text) : m_scope_text);
}
