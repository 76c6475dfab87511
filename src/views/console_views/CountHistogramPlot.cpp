/*
 * Draws a count histogram as bars and, when the histogram carries an expectation, a red curve of
 * what counting noise alone would put in each bin. The label below gives the reading total, the
 * bin width and the variance-over-mean figure or the reason it is missing. showHistogram and
 * showMessage both change the data and label, then ask ReplotWhenShown for a redraw instead of
 * replotting at once; showMessage empties both series so that only the label speaks.
 */
#include "CountHistogramPlot.h"

#include "ReplotWhenShown.h"
#include "statistics/CountHistogram.h"

#include <QLabel>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

CountHistogramPlot::CountHistogramPlot(QWidget *parent)
    : QWidget(parent)
    , plot(new QCustomPlot(this))
    , bars(new QCPBars(plot->xAxis, plot->yAxis))
    , expected(plot->addGraph())
    , m_note(new QLabel(this))
    , m_replot(new ReplotWhenShown(plot))
{
    plot->xAxis->setLabel(tr("Count"));
    plot->yAxis->setLabel(tr("Readings"));
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->legend->setVisible(true);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    QColor fill = palette().color(QPalette::Highlight);
    bars->setPen(QPen(fill));
    fill.setAlpha(120);
    bars->setBrush(fill);
    // Widths in plot coordinates are in counts, so setWidth(binWidth) in showHistogram makes
    // neighbouring bars touch.
    bars->setWidthType(QCPBars::wtPlotCoords);
    bars->setName(tr("Readings"));
    expected->setPen(QPen(Qt::red, 2));
    expected->setName(tr("Counting noise"));

    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot, 1);
    layout->addWidget(m_note);
    setMinimumSize(360, 260);
}

void CountHistogramPlot::showHistogram(const CountHistogram &histogram)
{
    // With no bins there are no centres to range the axes on, so the message path is taken
    // instead.
    if (histogram.bins().empty()) {
        showMessage(tr("No readings."));
        return;
    }
    QVector<double> centres;
    QVector<double> readings;
    QVector<double> expectation;
    double highest = 0;
    // Each bar stands at its bin's midpoint: a bin with low 10 and high 14 is drawn at 12. highest
    // takes the taller of readings and expectation, so the y range cuts off neither.
    for (const CountHistogram::Bin &bin : histogram.bins()) {
        centres << (double(bin.low) + double(bin.high)) / 2.0;
        readings << double(bin.readings);
        expectation << bin.expected;
        highest = std::max({ highest, double(bin.readings), bin.expected });
    }
    const double width = double(histogram.binWidth());
    bars->setWidth(width);
    bars->setData(centres, readings, true);
    const bool expecting = histogram.expectation() != CountHistogram::Expectation::None;
    if (expecting)
        expected->setData(centres, expectation, true);
    else
        expected->data()->clear();
    expected->setVisible(expecting);
    // The curve always leaves the legend first and rejoins only with an expectation, so a hidden
    // curve never keeps an entry.
    expected->removeFromLegend();
    if (expecting) {
        expected->setName(histogram.expectation() == CountHistogram::Expectation::Poisson
                ? tr("Counting noise (Poisson)")
                : tr("Counting noise (normal approximation)"));
        expected->addToLegend();
    }
    // One bin width of margin on each side: centres 12 and 52 with width 4 give an x range of 8 to
    // 56. The y axis leaves 10% headroom above the tallest value.
    plot->xAxis->setRange(centres.front() - width, centres.back() + width);
    plot->yAxis->setRange(0, highest * 1.1);

    QString note = tr("%1 readings in bins of %2 counts.")
                       .arg(histogram.readings())
                       .arg(histogram.binWidth());
    // A NaN ratio means the histogram gives none, and missingReason supplies the words.
    if (std::isnan(histogram.varianceToMean()))
        note += ' ' + tr("Variance / mean not given: %1").arg(histogram.missingReason());
    else
        note += ' '
            + tr("Variance / mean of the absolute counts: %1 (1 for pure counting noise; "
                 "absolute mean %2).")
                  .arg(histogram.varianceToMean(), 0, 'f', 3)
                  .arg(histogram.absoluteMean(), 0, 'f', 2);
    m_note->setText(note);
    m_replot->request();
}

void CountHistogramPlot::showMessage(const QString &message)
{
    // The axes keep their last ranges; only the data and the label change.
    bars->data()->clear();
    expected->data()->clear();
    m_note->setText(message);
    m_replot->request();
}

QString CountHistogramPlot::note() const
{
    return m_note->text();
}
