/*
 * Extends QCustomPlot with one y axis, a framed and themed view, a context menu for auto-range and
 * mouse mode, rate-limited cursor coordinates and stretch selection along x. Before each replot it
 * sets the bottom buffer's background, applies auto-range and fits the x tick count, in that
 * order. A range change that comes from user input, marked by asUser, and not from applyAutoRange
 * turns auto-range off for that axis. When the first paint buffer is opaque, paintEvent draws the
 * buffers without painting anything beneath.
 */
#include "SingleYPlot.h"

#include "BackgroundPaintBuffer.h"
#include "PositionRateLimiter.h"
#include "RememberingTicker.h"

#include <QActionGroup>
#include <QMenu>
#include <QScopedValueRollback>

#include <cmath>
#include <utility>

namespace {

QString axisLabel(const QString &label, const QString &unit)
{
    // ("Speed", "m/s") gives "Speed (m/s)", ("", "m/s") gives "(m/s)", and an empty unit leaves
    // the label as it is.
    if (unit.isEmpty())
        return label;
    if (label.isEmpty())
        return QStringLiteral("(%1)").arg(unit);
    return QStringLiteral("%1 (%2)").arg(label, unit);
}

QFont sizedFont(const QString &family, int pointSize)
{
    // Only the point size is set; the rest comes from QFont's defaults for the family.
    QFont font(family);
    font.setPointSize(pointSize);
    return font;
}

} // namespace

SingleYPlot::SingleYPlot(const SingleYPlotOptions &options, QWidget *parent)
    : QCustomPlot(parent)
    , m_limiter(new PositionRateLimiter(MOUSE_RATE, this))
    , m_border(new QCPItemRect(this))
    , m_menu(new QMenu(this))
    , m_bottomBuffer(
          QSharedPointer<BackgroundPaintBuffer>::create(viewport().size(), mBufferDevicePixelRatio))
{
    // QCustomPlot makes its first buffer only when it has none.
    mPaintBuffers.append(m_bottomBuffer);
    // setUpMenu must run before anything calls setAutoRange or setMouseMode, which use its
    // actions.
    setUpAxes(options);
    setUpGrid();
    setUpMenu();
    setMenuEnabled(options.enable_menu);
    setBackgroundColour(m_background);

    // Segment by segment: Qt's stroker needs time far beyond linear to join one long,
    // self-crossing polyline such as a noisy live curve.
    setPlottingHint(QCP::phFastPolylines, true);
    // One paint buffer for all layers: each further buffer costs a clear at every
    // replot and a blend at every paint of the whole widget. The top layer, which
    // holds only the zoom rectangle while it is dragged, then redraws with the rest.
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    // Drag pans and the wheel zooms; setMouseMode can swap dragging for rectangle zoom.
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Tracking delivers moves with no button pressed, so coordinates follow the pointer.
    setMouseTracking(true);
    // Coordinates go out at most MOUSE_RATE times a second, however often the mouse moves.
    connect(m_limiter, &PositionRateLimiter::delivered, this, &SingleYPlot::mouseMoved);
    connect(this, &QCustomPlot::beforeReplot, this,
        [this] { m_bottomBuffer->setBackground(plainBackground()); });
    // Qt calls these slots in connection order, so the ranges are settled before
    // fitHorizontalTicks measures the x range.
    connect(this, &QCustomPlot::beforeReplot, this, &SingleYPlot::applyAutoRange);
    connect(this, &QCustomPlot::beforeReplot, this, &SingleYPlot::fitHorizontalTicks);
    // Each lambda passes its axis, so rangeChanged turns off auto-range only for the axis that
    // moved.
    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
        [this] { rangeChanged(Qt::Horizontal); });
    connect(yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
        [this] { rangeChanged(Qt::Vertical); });
}

void SingleYPlot::updateTheme(const QColor &foreground, const QColor &background)
{
    // Axes and border take the FRAME_WIDTH pen; setAxisPen keeps the grid cosmetic.
    setAxisPen(QPen(foreground, FRAME_WIDTH));
    setAxisTextColour(foreground);
    setBackgroundColour(background);
    setViewBorder(QPen(foreground, FRAME_WIDTH));
}

void SingleYPlot::setAxisPen(const QPen &pen)
{
    // frameAxes includes the top and right axes, so all four sides of the frame match.
    for (QCPAxis *axis : frameAxes()) {
        axis->setBasePen(pen);
        axis->setTickPen(pen);
        axis->setSubTickPen(pen);
    }
    QColor gridColour = pen.color();
    // The grid takes the axis colour at GRID_OPACITY alpha, so it follows each theme change.
    gridColour.setAlphaF(GRID_OPACITY);
    // Cosmetic: one pixel whatever the axis width.
    const QPen gridPen(gridColour, 0);
    for (QCPAxis *axis : { xAxis, yAxis }) {
        axis->grid()->setPen(gridPen);
        axis->grid()->setZeroLinePen(gridPen);
    }
    // Queued, so several setters in a row lead to a single replot.
    replot(rpQueuedReplot);
}

void SingleYPlot::setAxisTextColour(const QColor &colour)
{
    for (QCPAxis *axis : frameAxes()) {
        axis->setTickLabelColor(colour);
        axis->setLabelColor(colour);
    }
    replot(rpQueuedReplot);
}

void SingleYPlot::setViewBorder(const QPen &pen)
{
    m_border->setPen(pen);
    replot(rpQueuedReplot);
}

QPen SingleYPlot::viewBorder() const
{
    return m_border->pen();
}

void SingleYPlot::setBackgroundColour(const QColor &colour)
{
    m_background = colour;
    setBackground(QBrush(colour));
    // An opaque background covers the whole widget, so the widgets beneath need
    // not be painted first at every frame.
    setAttribute(Qt::WA_OpaquePaintEvent, colour.alpha() == 255);
    replot(rpQueuedReplot);
}

void SingleYPlot::setGridVisible(bool visible)
{
    xAxis->grid()->setVisible(visible);
    yAxis->grid()->setVisible(visible);
    replot(rpQueuedReplot);
}

bool SingleYPlot::isGridVisible() const
{
    // Visible only when both grids are, which is how setGridVisible leaves them.
    return xAxis->grid()->visible() && yAxis->grid()->visible();
}

void SingleYPlot::setMenuEnabled(bool enabled)
{
    // CustomContextMenu makes a right click emit customContextMenuRequested, which setUpMenu
    // connects to the popup.
    setContextMenuPolicy(enabled ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

bool SingleYPlot::isMenuEnabled() const
{
    return contextMenuPolicy() == Qt::CustomContextMenu;
}

bool SingleYPlot::isAutoRange(Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? m_xAuto : m_yAuto;
}

void SingleYPlot::setAutoRange(Qt::Orientations orientations, bool enabled)
{
    if (orientations.testFlag(Qt::Horizontal)) {
        m_xAuto = enabled;
        // setChecked does not emit triggered, so keeping the menu in step does not call
        // setAutoRange again.
        m_xAutoAction->setChecked(enabled);
    }
    if (orientations.testFlag(Qt::Vertical)) {
        m_yAuto = enabled;
        m_yAutoAction->setChecked(enabled);
    }
    // Turning auto-range off keeps the present range, so no replot is needed.
    if (enabled)
        replot(rpQueuedReplot);
    // Emitted on every call, even when nothing changed.
    emit autoRangeChanged();
}

void SingleYPlot::setMouseMode(MouseMode mode)
{
    m_mouseMode = mode;
    const bool pan = mode == MouseMode::Pan;
    setInteraction(QCP::iRangeDrag, pan);
    // In rectangle zoom the dragged box zooms; wheel zoom stays on in both modes.
    setSelectionRectMode(pan ? QCP::srmNone : QCP::srmZoom);
    m_panAction->setChecked(pan);
    m_zoomAction->setChecked(!pan);
}

void SingleYPlot::setSelectingStretches(bool selecting)
{
    m_selectingStretches = selecting;
}

void SingleYPlot::mouseMoved(const QPointF &position)
{
    // Truncates to whole pixels. Points outside the axis rect's outer rect, margins included, give
    // no coordinate.
    const QPoint point(static_cast<int>(position.x()), static_cast<int>(position.y()));
    if (!axisRect()->outerRect().contains(point))
        return;
    emit coord_signal(QPointF(xAxis->pixelToCoord(point.x()), yAxis->pixelToCoord(point.y())));
}

void SingleYPlot::mousePressEvent(QMouseEvent *event)
{
    // Shift makes a single press select a stretch even when stretch selection is off.
    const bool selecting = m_selectingStretches || event->modifiers().testFlag(Qt::ShiftModifier);
    // Only left presses inside the inner axis rect start a stretch, and the base handler never
    // sees them.
    if (event->button() == Qt::LeftButton && selecting
        && axisRect()->rect().contains(event->position().toPoint())) {
        m_stretchStart = mouseX(*event);
        event->accept();
        return;
    }
    // asUser marks any range change the base handler makes as the user's, so it turns auto-range
    // off.
    asUser([&] { QCustomPlot::mousePressEvent(event); });
}

void SingleYPlot::mouseMoveEvent(QMouseEvent *event)
{
    // While a stretch is dragged the base handler gets no moves, so the view does not pan; the
    // start and current x are in plot coordinates.
    if (m_stretchStart)
        emit stretchDragged(*m_stretchStart, mouseX(*event));
    else
        asUser([&] { QCustomPlot::mouseMoveEvent(event); });
    // Every move, during a stretch or not, feeds the coordinate read-out.
    m_limiter->report(event->position());
}

void SingleYPlot::leaveEvent(QEvent *event)
{
    // Dropping the waiting position keeps a coordinate from arriving after pointerLeft.
    m_limiter->cancel();
    QCustomPlot::leaveEvent(event);
    emit pointerLeft();
}

void SingleYPlot::mouseReleaseEvent(QMouseEvent *event)
{
    // Takes the start and clears it in one step, so later moves no longer emit stretchDragged.
    if (const std::optional<double> start = std::exchange(m_stretchStart, std::nullopt)) {
        emit stretchSelected(*start, mouseX(*event));
        event->accept();
        return;
    }
    asUser([&] { QCustomPlot::mouseReleaseEvent(event); });
}

void SingleYPlot::wheelEvent(QWheelEvent *event)
{
    // A wheel zoom counts as user input and turns auto-range off for each axis it rescales.
    asUser([&] { QCustomPlot::wheelEvent(event); });
}

void SingleYPlot::paintEvent(QPaintEvent *event)
{
    // Falls back to QCustomPlot's own painting when the bottom buffer is not opaque, is not first,
    // or the pixel ratio has changed.
    if (!isPaintedOpaque()) {
        QCustomPlot::paintEvent(event);
        return;
    }
    QCPPainter painter(this);
    if (!painter.isActive())
        return;
    // The opaque bottom buffer, drawn first, covers the widget, so nothing is painted beneath it.
    for (const QSharedPointer<QCPAbstractPaintBuffer> &buffer : std::as_const(mPaintBuffers))
        buffer->draw(&painter);
}

QColor SingleYPlot::plainBackground() const
{
    // A solid brush with no pixmap is one colour; anything else gives an invalid QColor.
    const bool plain = mBackgroundBrush.style() == Qt::SolidPattern && mBackgroundPixmap.isNull();
    return plain ? mBackgroundBrush.color() : QColor();
}

bool SingleYPlot::isPaintedOpaque() const
{
    // QCustomPlot's own paint event notices a move to a screen of another pixel
    // ratio and replots for it.
    return m_bottomBuffer->isOpaque() && mPaintBuffers.value(0) == m_bottomBuffer
        && qFuzzyCompare(mBufferDevicePixelRatio, devicePixelRatioF());
}

template <typename Handler> void SingleYPlot::asUser(Handler handler)
{
    // The rollback restores the previous value when the handler returns, so nested calls keep the
    // outer setting.
    const QScopedValueRollback guard(m_userInput, true);
    handler();
}

void SingleYPlot::setUpAxes(const SingleYPlotOptions &options)
{
    xAxis->setLabel(axisLabel(options.x_label, options.x_unit));
    yAxis->setLabel(axisLabel(options.y_label, options.y_unit));
    const QFont labelFont = sizedFont(options.font_family, options.label_font_size);
    const QFont tickFont = sizedFont(options.font_family, options.tick_font_size);
    for (QCPAxis *axis : { xAxis, yAxis }) {
        axis->setLabelFont(labelFont);
        axis->setTickLabelFont(tickFont);
        axis->setTickLabelPadding(TICK_LABEL_PADDING);
    }
    // Each axis gets its own caching ticker, so the single cached result of one axis is not
    // replaced by another's.
    for (QCPAxis *axis : frameAxes())
        axis->setTicker(QSharedPointer<RememberingTicker>::create());
    // The top and right axes close the frame with ticks but no labels, and take the bottom and
    // left ranges through the connections below.
    for (QCPAxis *axis : { xAxis2, yAxis2 }) {
        axis->setVisible(true);
        axis->setTickLabels(false);
    }
    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), xAxis2,
        qOverload<const QCPRange &>(&QCPAxis::setRange));
    connect(yAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), yAxis2,
        qOverload<const QCPRange &>(&QCPAxis::setRange));

    // The default base pen's colour sets the frame until a theme is applied.
    const QColor foreground = xAxis->basePen().color();
    // Ratio coordinates from (0, 0) to (1, 1) span the axis rect exactly, whatever the ranges.
    m_border->topLeft->setType(QCPItemPosition::ptAxisRectRatio);
    m_border->bottomRight->setType(QCPItemPosition::ptAxisRectRatio);
    m_border->topLeft->setAxisRect(axisRect());
    m_border->bottomRight->setAxisRect(axisRect());
    m_border->topLeft->setCoords(0, 0);
    m_border->bottomRight->setCoords(1, 1);
    // Unclipped, so the half of the pen lying outside the axis rect is drawn too.
    m_border->setClipToAxisRect(false);
    // Crisp like the axes it lies on.
    m_border->setAntialiased(false);
    m_border->setSelectable(false);
    // On the "axes" layer it is drawn with the axes, above graphs on the "main" layer.
    m_border->setLayer(QStringLiteral("axes"));
    setAxisPen(QPen(foreground, FRAME_WIDTH));
    setViewBorder(QPen(foreground, FRAME_WIDTH));
}

void SingleYPlot::setUpGrid()
{
    for (QCPAxis *axis : { xAxis, yAxis }) {
        // Only the main ticks get grid lines.
        axis->grid()->setSubGridVisible(false);
        axis->grid()->setVisible(true);
    }
}

void SingleYPlot::setUpMenu()
{
    QAction *viewAll = m_menu->addAction(tr("View All"));
    // View All turns both auto-ranges on, which replots.
    connect(viewAll, &QAction::triggered, this,
        [this] { setAutoRange(Qt::Horizontal | Qt::Vertical, true); });
    m_xMenu = m_menu->addMenu(tr("X Axis"));
    m_yMenu = m_menu->addMenu(tr("Y Axis"));
    m_xAutoAction = m_xMenu->addAction(tr("Auto-range"));
    m_yAutoAction = m_yMenu->addAction(tr("Auto-range"));
    for (QAction *action : { m_xAutoAction, m_yAutoAction }) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    connect(m_xAutoAction, &QAction::triggered, this,
        [this](bool checked) { setAutoRange(Qt::Horizontal, checked); });
    connect(m_yAutoAction, &QAction::triggered, this,
        [this](bool checked) { setAutoRange(Qt::Vertical, checked); });

    QMenu *mouseMenu = m_menu->addMenu(tr("Mouse Mode"));
    // The group makes the two modes exclusive, and as a child of the submenu it is freed with it.
    auto *modes = new QActionGroup(mouseMenu);
    m_panAction = modes->addAction(tr("Pan"));
    m_zoomAction = modes->addAction(tr("Rectangle Zoom"));
    mouseMenu->addActions(modes->actions());
    for (QAction *action : modes->actions())
        action->setCheckable(true);
    // Pan starts checked, matching the range drag the constructor enables.
    m_panAction->setChecked(true);
    connect(m_panAction, &QAction::triggered, this, [this] { setMouseMode(MouseMode::Pan); });
    connect(m_zoomAction, &QAction::triggered, this,
        [this] { setMouseMode(MouseMode::RectangleZoom); });

    // The request gives a widget position, which popup needs in screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &position) { m_menu->popup(mapToGlobal(position)); });
}

void SingleYPlot::applyAutoRange()
{
    // While this is set, range changes here do not count as user input, even inside a user event.
    const QScopedValueRollback guard(m_autoRanging, true);
    if (m_xAuto) {
        // rescale(true) fits only visible plottables.
        xAxis->rescale(true);
        const QCPRange all = xAxis->range();
        // Data from 0 to 100 with m_xSpan 30 shows 70 to 100; data narrower than the span is shown
        // whole.
        if (m_xSpan > 0 && all.size() > m_xSpan)
            xAxis->setRange(all.upper - m_xSpan, all.upper);
    }
    if (!m_yAuto)
        return;
    // With a span window, y fits only the values inside the visible x range; otherwise it fits all
    // data.
    if (m_xAuto && m_xSpan > 0)
        fitVerticalToView();
    else
        yAxis->rescale(true);
}

void SingleYPlot::fitVerticalToView()
{
    // On a log axis only positive values are considered.
    const QCP::SignDomain domain
        = yAxis->scaleType() == QCPAxis::stLogarithmic ? QCP::sdPositive : QCP::sdBoth;
    std::optional<QCPRange> fitted;
    for (QCPGraph *graph : yAxis->graphs()) {
        if (!graph->realVisibility())
            continue;
        bool found = false;
        // Passing the x range limits the result to points whose keys lie inside it.
        const QCPRange range = graph->getValueRange(found, domain, xAxis->range());
        if (!found)
            continue;
        if (fitted)
            fitted->expand(range);
        else
            fitted = range;
    }
    if (!fitted)
        return;
    // Not valid when every visible value is the same, which gives a zero-width range.
    if (QCPRange::validRange(*fitted)) {
        yAxis->setRange(*fitted);
        return;
    }
    // One value: centred in a range of the present size, as QCustomPlot's rescale does.
    const QCPRange present = yAxis->range();
    if (yAxis->scaleType() == QCPAxis::stLogarithmic) {
        // With a present range of 1 to 100 the factor is 10, so a value of 5 gives 0.5 to 50,
        // keeping the same ratio.
        const double factor = std::sqrt(present.upper / present.lower);
        yAxis->setRange(fitted->lower / factor, fitted->lower * factor);
    } else {
        // With a present range of 0 to 10 and a value of 3, the range becomes -2 to 8.
        yAxis->setRange(fitted->lower - present.size() / 2, fitted->lower + present.size() / 2);
    }
}

void SingleYPlot::setLogarithmic(bool logarithmic)
{
    if (logarithmic == isLogarithmic())
        return;
    // yAxis2 takes yAxis's range through a connection, but needs the same scale and ticker for its
    // ticks to line up.
    for (QCPAxis *axis : { yAxis, yAxis2 }) {
        if (logarithmic)
            axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        else
            axis->setTicker(QSharedPointer<RememberingTicker>::create());
        axis->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    }
    // Auto-ranging a log axis looks for values of the sign its range has now.
    if (logarithmic && yAxis->range().upper <= 0)
        yAxis->setRange(1, 10);
    replot(rpQueuedReplot);
}

bool SingleYPlot::isLogarithmic() const
{
    return yAxis->scaleType() == QCPAxis::stLogarithmic;
}

void SingleYPlot::setXSpan(double span)
{
    // Zero, negative and NaN spans all give 0, which shows all data.
    m_xSpan = span > 0 ? span : 0;
    replot(rpQueuedReplot);
}

// Lays the plot out at another size only to measure its axis rect, then restores the shown
// viewport and layout; nothing is painted in between.
QRect SingleYPlot::axisRectAt(const QSize &size)
{
    const QRect shown = viewport();
    setViewport(QRect(QPoint(0, 0), size));
    updateLayout();
    const QRect rect = axisRect()->rect();
    setViewport(shown);
    updateLayout();
    return rect;
}

void SingleYPlot::fitHorizontalTicks()
{
    // QCustomPlot spaces the ticks by the axis length alone, so on a narrow plot
    // long numbers would run into each other: take the most ticks, up to its usual
    // number, whose labels keep apart.
    const TickFit fit { xAxis->range(), xAxis->axisRect()->width(), xAxis->tickLabelFont() };
    // An unchanged range, width and font keep the last count and skip a search that would generate
    // ticks up to MOST_X_TICKS times.
    if (fit == m_tickFit)
        return;
    m_tickFit = fit;
    const QSharedPointer<QCPAxisTicker> ticker = xAxis->ticker();
    // Counting down makes the first fit the most ticks; if even two do not fit, one is used. The
    // count is a target that the ticker may not meet exactly.
    for (int count = MOST_X_TICKS; count > 1; --count) {
        ticker->setTickCount(count);
        if (horizontalLabelsFit())
            return;
    }
    ticker->setTickCount(1);
}

bool SingleYPlot::horizontalLabelsFit() const
{
    QVector<double> ticks;
    QVector<QString> labels;
    // Uses the axis's own locale, format and precision, so the labels measured are the ones that
    // will be drawn.
    xAxis->ticker()->generate(xAxis->range(), locale(), xAxis->numberFormat().at(0),
        xAxis->numberPrecision(), ticks, nullptr, &labels);
    const QFontMetrics metrics(xAxis->tickLabelFont());
    const int gap = 2 * metrics.averageCharWidth();
    for (qsizetype index = 1; index < ticks.size(); ++index) {
        const double apart
            = std::abs(xAxis->coordToPixel(ticks[index]) - xAxis->coordToPixel(ticks[index - 1]));
        // Each label is centred on its tick, so neighbours need half of each width plus the gap.
        // Widths of 40 and 60 with a 6-pixel average character need 50 + 12 = 62 pixels.
        const int halves = (metrics.horizontalAdvance(labels[index - 1])
                               + metrics.horizontalAdvance(labels[index]))
            / 2;
        if (apart < halves + gap)
            return false;
    }
    return true;
}

double SingleYPlot::mouseX(const QMouseEvent &event) const
{
    // The event position is in widget pixels and is converted through the x axis.
    return xAxis->pixelToCoord(event.position().x());
}

void SingleYPlot::rangeChanged(Qt::Orientation orientation)
{
    // Only changes made under asUser and outside applyAutoRange turn auto-range off, so the plot's
    // own rescales and ranges set in code leave it on.
    if (m_userInput && !m_autoRanging)
        setAutoRange(orientation, false);
}

QList<QCPAxis *> SingleYPlot::frameAxes() const
{
    // Bottom, left, top and right, in that order.
    return { xAxis, yAxis, xAxis2, yAxis2 };
}
