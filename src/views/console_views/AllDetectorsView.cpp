/*
 * Draws every detector's counts on a shared time axis, and adds a ratio curve on an extra
 * right-hand axis. That axis and its curve stay hidden and out of the legend until they are used.
 * Curves are added and removed one detector at a time, each replot queued. setTheme takes colours
 * from the application palette for the plot, the extra axis, the ratio curve and the legend. The
 * ratio figures show either numbers or a dash, and showEvent emits shown once the base class has
 * handled the event.
 */
#include "AllDetectorsView.h"

#include "DenseLineGraph.h"
#include "SingleYPlot.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

#include <array>
#include <cmath>

namespace {

SingleYPlotOptions allPlot()
{
    SingleYPlotOptions options;
    options.x_label = QStringLiteral("Time");
    options.x_unit = QStringLiteral("s");
    options.y_label = QStringLiteral("Counts");
    return options;
}

// Hues far apart first, so that a few detectors get the most distinct ones; every
// one bright enough for the dark background and dark enough for the light one.
constexpr std::array<QRgb, AllDetectorsView::CURVE_COLOURS> COLOURS { 0x418FDE, 0xE67E22, 0x27AE60,
    0xE74C3C, 0x9B59B6, 0x16A5A5, 0xD4AC0D, 0xEC5FA8, 0x8D6E63, 0x5C6BC0, 0x7CB342, 0xAD1457,
    0xC0CA33, 0xFF8A80, 0x78909C, 0xB39DDB };

// An en dash, used wherever a figure has no finite value.
const QString NO_FIGURE = QStringLiteral("–");

QString figure(double value)
{
    // Six significant digits: 0.000123456789 shows as "0.000123457", 1234567 as "1.23457e+06". NaN
    // and infinities show as the dash.
    return std::isfinite(value) ? QString::number(value, 'g', 6) : NO_FIGURE;
}

} // namespace

AllDetectorsView::AllDetectorsView(QWidget *parent)
    : QWidget(parent)
    , plot(new SingleYPlot(allPlot(), this))
    , ratio_axis(plot->axisRect()->addAxis(QCPAxis::atRight))
    , ratio_curve(new DenseLineGraph(plot->xAxis, ratio_axis))
    , signal_box(new QComboBox(this))
    , reference_box(new QComboBox(this))
    , pairs_label(new QLabel(this))
    , mean_label(new QLabel(this))
    , deviation_label(new QLabel(this))
    , error_label(new QLabel(this))
    , minimum_label(new QLabel(this))
    , maximum_label(new QLabel(this))
    , note_label(new QLabel(this))
{
    plot->setMenuEnabled(true);
    plot->legend->setVisible(true);
    // Puts the legend in the axis rect's first inset, at the top left, clear of the right-hand
    // ratio axis.
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    // Needs plot and ratio_axis already built by the initializer list, since it copies the fonts
    // of the left y axis.
    setUpRatioAxis();
    // Detectors join after the boxes are first shown; their names must fit.
    signal_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    reference_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Becomes entry NO_RATIO_ENTRY (0); the reference box gets no such entry.
    signal_box->addItem(tr("No ratio"));
    signal_box->setToolTip(tr("Signal: the detector whose counts are divided"));
    reference_box->setToolTip(tr("Reference: the detector whose counts divide"));
    note_label->setWordWrap(true);
    // An empty note also hides the label, so it takes no room at first.
    setNote(QString());
    clearStatistics();

    auto *layout = new QGridLayout(this);
    layout->addWidget(plot, 0, 0);
    layout->addWidget(ratioBar(), 1, 0);
    layout->addWidget(note_label, 2, 0);
    // Row 0 takes all spare height, so the ratio bar and note keep their natural height.
    layout->setRowStretch(0, 1);
}

QColor AllDetectorsView::curveColour(int index)
{
    // at() throws std::out_of_range for any index outside 0 to 15; a negative index also becomes a
    // huge size_t and throws.
    return QColor(COLOURS.at(size_t(index)));
}

DenseLineGraph *AllDetectorsView::addCurve(const QString &name, const QColor &colour)
{
    // On the counts axes; only ratio_curve uses the right-hand axis.
    auto *curve = new DenseLineGraph(plot->xAxis, plot->yAxis);
    curve->setName(name);
    curve->setPen(QPen(colour, CURVE_WIDTH));
    curve->setLineStyle(QCPGraph::lsLine);
    curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // Dense curves: smoothing their edges would cost several times the drawing.
    curve->setAntialiased(false);
    // The presenter hands over the points that draw every reading; QCustomPlot's
    // own sampling would draw something else.
    curve->setAdaptiveSampling(false);
    // A queued replot merges several calls into one redraw on the next event loop pass.
    plot->replot(QCustomPlot::rpQueuedReplot);
    return curve;
}

void AllDetectorsView::removeCurve(DenseLineGraph *curve)
{
    // QCustomPlot deletes the graph here, so the caller's pointer must not be used afterwards.
    plot->removeGraph(curve);
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void AllDetectorsView::setTheme(const QString &theme)
{
    const QPalette palette = QApplication::palette();
    // Only the exact string "dark" picks the dark roles; any other value, the empty one included,
    // picks the light ones.
    const bool dark = theme == QLatin1String("dark");
    const QColor foreground = palette.color(dark ? QPalette::BrightText : QPalette::Shadow);
    const QColor background = palette.color(dark ? QPalette::Dark : QPalette::Light);
    plot->updateTheme(foreground, background);
    // The extra axis is not covered by updateTheme, so it gets the same frame width and colour
    // here to match the left axis.
    const QPen axisPen(foreground, SingleYPlot::FRAME_WIDTH);
    ratio_axis->setBasePen(axisPen);
    ratio_axis->setTickPen(axisPen);
    ratio_axis->setSubTickPen(axisPen);
    ratio_axis->setTickLabelColor(foreground);
    ratio_axis->setLabelColor(foreground);
    ratio_curve->setPen(QPen(foreground, RATIO_WIDTH));
    QColor legendBackground = background;
    // The legend is 80% opaque, so curves passing behind it still show faintly.
    legendBackground.setAlphaF(0.8);
    plot->legend->setBrush(legendBackground);
    plot->legend->setBorderPen(QPen(foreground, 1));
    plot->legend->setTextColor(foreground);
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void AllDetectorsView::showStatistics(const RatioSeries::Statistics &statistics)
{
    pairs_label->setText(QString::number(statistics.pairs));
    mean_label->setText(figure(statistics.mean));
    deviation_label->setText(figure(statistics.standard_deviation));
    error_label->setText(figure(statistics.standard_error));
    minimum_label->setText(figure(statistics.minimum));
    maximum_label->setText(figure(statistics.maximum));
}

void AllDetectorsView::clearStatistics()
{
    // Six labels; each gets NO_FIGURE, the same dash that figure() gives for non-finite values.
    for (QLabel *label :
        { pairs_label, mean_label, deviation_label, error_label, minimum_label, maximum_label })
        label->setText(NO_FIGURE);
}

void AllDetectorsView::setNote(const QString &text)
{
    note_label->setText(text);
    note_label->setVisible(!text.isEmpty());
}

void AllDetectorsView::setUpRatioAxis()
{
    ratio_axis->setLabel(tr("Ratio"));
    ratio_axis->setLabelFont(plot->yAxis->labelFont());
    ratio_axis->setTickLabelFont(plot->yAxis->tickLabelFont());
    ratio_axis->setTickLabelPadding(SingleYPlot::TICK_LABEL_PADDING);
    ratio_axis->grid()->setVisible(false);
    // A first pen only; setTheme later swaps it for the theme's foreground.
    ratio_curve->setPen(QPen(QApplication::palette().color(QPalette::WindowText), RATIO_WIDTH));
    ratio_curve->setLineStyle(QCPGraph::lsLine);
    ratio_curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    ratio_curve->setAntialiased(false);
    ratio_curve->setAdaptiveSampling(false);
    // The ratio gets no legend entry, and the curve and axis stay hidden until something shows
    // them.
    ratio_curve->removeFromLegend();
    ratio_curve->setVisible(false);
    ratio_axis->setVisible(false);
}

QWidget *AllDetectorsView::ratioBar()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Ratio:"), bar));
    layout->addWidget(signal_box);
    layout->addWidget(new QLabel(QStringLiteral("/"), bar));
    layout->addWidget(reference_box);
    // A gap of twice the layout spacing separates the ratio choice from its figures.
    layout->addSpacing(2 * layout->spacing());
    const std::array<std::pair<QString, QLabel *>, 6> figures { {
        { tr("Pairs:"), pairs_label },
        { tr("Mean:"), mean_label },
        { tr("Std. dev.:"), deviation_label },
        { tr("Std. error:"), error_label },
        { tr("Min:"), minimum_label },
        { tr("Max:"), maximum_label },
    } };
    // Each caption is followed by its value label; the values can be selected so they can be
    // copied.
    for (const auto &[caption, label] : figures) {
        layout->addWidget(new QLabel(caption, bar));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return bar;
}

void AllDetectorsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Emitted after the base handling, once the widget counts as shown.
    emit shown();
}
