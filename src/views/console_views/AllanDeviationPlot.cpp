/*
 * Shows an Allan deviation on log-log axes: one curve of points, error bars from each point's lo
 * and hi, and a red ring on the lowest point with its text beneath it. Under the plot, a note
 * shows the intervals' remark. showDeviation fills all of these and sets both ranges; showMessage
 * clears the data and shows only text. Both ask m_replot for the redraw instead of replotting
 * directly.
 */
#include "AllanDeviationPlot.h"

#include "ReplotWhenShown.h"
#include "statistics/AllanDeviation.h"

#include <QLabel>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>

namespace {

void setLogarithmic(QCPAxis *axis)
{
    axis->setScaleType(QCPAxis::stLogarithmic);
    axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    // "g" picks general number notation, and "b" draws powers of ten as a raised exponent instead
    // of "e" notation.
    axis->setNumberFormat(QStringLiteral("gb"));
    // Two digits: a range within one decade is ticked linearly, and one digit would
    // give neighbouring ticks the same label.
    axis->setNumberPrecision(2);
}

// The range of log-scaled values with a margin of a tenth of a decade each side.
QCPRange decadeRange(double low, double high)
{
    // About 10^0.1: a range of 0.01 to 100 becomes about 0.00794 to 126.
    constexpr double MARGIN = 1.26;
    return QCPRange(low / MARGIN, high * MARGIN);
}

} // namespace

AllanDeviationPlot::AllanDeviationPlot(QWidget *parent)
    : QWidget(parent)
    , plot(new QCustomPlot(this))
    , curve(plot->addGraph())
    , error_bars(new QCPErrorBars(plot->xAxis, plot->yAxis))
    , lowest(plot->addGraph())
    , m_lowest_label(new QCPItemText(plot))
    , m_note(new QLabel(this))
    , m_replot(new ReplotWhenShown(plot))
{
    setLogarithmic(plot->xAxis);
    setLogarithmic(plot->yAxis);
    plot->xAxis->setLabel(tr("Averaging time \u03c4 (s)"));
    plot->yAxis->setLabel(tr("Allan deviation (counts)"));
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    const QColor colour = palette().color(QPalette::Highlight);
    curve->setPen(QPen(colour, 1.5));
    curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 6));
    error_bars->setDataPlottable(curve);
    error_bars->setPen(QPen(colour));
    lowest->setLineStyle(QCPGraph::lsNone);
    lowest->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::red, 2), Qt::NoBrush, 14));
    m_lowest_label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_lowest_label->position->setType(QCPItemPosition::ptPlotCoords);
    m_lowest_label->setPadding(QMargins(4, 10, 4, 2));
    m_lowest_label->setVisible(false);

    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot, 1);
    layout->addWidget(m_note);
    setMinimumSize(360, 260);
}

void AllanDeviationPlot::showDeviation(const AllanDeviation &deviation)
{
    const std::vector<AllanDeviation::Point> &points = deviation.points();
    // An empty result clears the plot and explains why, instead of drawing nothing.
    if (points.empty()) {
        showMessage(tr("Too few evenly spaced readings for an Allan deviation: it needs at "
                       "least %1 averages of the readings.")
                        .arg(AllanDeviation::MIN_AVERAGES));
        return;
    }
    QVector<double> taus;
    QVector<double> values;
    QVector<double> below;
    QVector<double> above;
    double low = points.front().lo;
    double high = points.front().hi;
    for (const AllanDeviation::Point &point : points) {
        taus << point.tau_s;
        values << point.adev;
        // Error bars take distances, not bounds: adev 5 with lo 4 and hi 7 gives 1 below and 2
        // above.
        below << point.adev - point.lo;
        above << point.hi - point.adev;
        // A log axis cannot show 0: the interval's bound is left out there.
        if (point.lo > 0)
            low = low > 0 ? std::min(low, point.lo) : point.lo;
        high = std::max(high, point.hi);
    }
    // true tells QCustomPlot the taus are already ascending, so it does not sort them.
    curve->setData(taus, values, true);
    error_bars->setData(below, above);
    const AllanDeviation::Point least = *deviation.minimum();
    lowest->setData({ least.tau_s }, { least.adev }, true);
    m_lowest_label->position->setCoords(least.tau_s, least.adev);
    // Kept inside the plot where the lowest point is at either end of the curve.
    Qt::Alignment side = Qt::AlignHCenter;
    // Exact comparison works because taus holds the very same doubles as the points.
    if (least.tau_s == taus.front())
        side = Qt::AlignLeft;
    else if (least.tau_s == taus.back())
        side = Qt::AlignRight;
    m_lowest_label->setPositionAlignment(side | Qt::AlignTop);
    m_lowest_label->setText(deviation.minimumText());
    m_lowest_label->setVisible(true);

    plot->xAxis->setRange(decadeRange(taus.front(), taus.back()));
    const double smallest = *std::min_element(values.cbegin(), values.cend());
    // With no positive lo at all, half the smallest deviation is the lower bound: a smallest value
    // of 0.4 gives 0.2 / 1.26.
    plot->yAxis->setRange(decadeRange(low > 0 ? low : smallest / 2, high));
    m_note->setText(deviation.intervals().remark());
    // Hidden when the remark is empty, so it takes no space.
    m_note->setVisible(!m_note->text().isEmpty());
    m_replot->request();
}

void AllanDeviationPlot::showMessage(const QString &message)
{
    // All three data sets and the lowest-point label are cleared, so nothing from the previous
    // deviation stays drawn.
    curve->data()->clear();
    error_bars->data()->clear();
    lowest->data()->clear();
    m_lowest_label->setVisible(false);
    m_lowest_label->setText({});
    m_note->setText(message);
    m_note->setVisible(!message.isEmpty());
    m_replot->request();
}

QString AllanDeviationPlot::note() const
{
    return m_note->text();
}

QString AllanDeviationPlot::minimumText() const
{
    // Empty before any deviation and after showMessage, since the label is hidden then.
    return m_lowest_label->visible() ? m_lowest_label->text() : QString();
}
