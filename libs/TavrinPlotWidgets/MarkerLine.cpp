/*
 * Builds a marker from two plot items: a straight line fixed at a plot x from the top to the
 * bottom of the axis rect, and a text item anchored to the line's top point. The label's row, the
 * count of markers it stands for and its visibility go through setters that re-place or re-text
 * the text item, so labelRect is measured from the item's current text and row. MarkerLabelLayout
 * reads and sets these to arrange crowded labels.
 */
#include "MarkerLine.h"

#include <qcustomplot.h>

namespace {

constexpr int LABEL_PADDING = 2;

} // namespace

MarkerLine::MarkerLine(QCustomPlot *plot, const QString &label, Qt::PenStyle style)
    : m_plot(plot)
    , m_line(new QCPItemStraightLine(plot))
    , m_text(new QCPItemText(plot))
    , m_label(label)
{
    m_line->setSelectable(false);
    QPen pen = m_line->pen();
    pen.setStyle(style);
    m_line->setPen(pen);
    m_text->setSelectable(false);
    m_text->setText(label);
    m_text->setPadding(QMargins(LABEL_PADDING, 0, LABEL_PADDING, 0));
    // Beside the line at the top of the view, whatever the y range, and rows of labels
    // below it a whole number of pixels apart.
    m_line->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
    // Ratio y 0 and 1 are the top and bottom of the axis rect.
    m_line->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
    // The label's x is in plot coordinates, so it moves with the line when the view pans or zooms.
    m_text->position->setTypeX(QCPItemPosition::ptPlotCoords);
    // With point1 as its parent anchor, the label's absolute y is a pixel offset below the line's
    // top, which setX sets to row times label height.
    m_text->position->setParentAnchorY(m_line->point1);
    m_text->position->setTypeY(QCPItemPosition::ptAbsolute);
    m_text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setClipToAxisRect(true);
    setX(0);
}

MarkerLine::~MarkerLine()
{
    // The QPointer is null once the plot is destroyed, and the plot has then already deleted both
    // items.
    if (!m_plot)
        return;
    m_plot->removeItem(m_text);
    m_plot->removeItem(m_line);
}

void MarkerLine::setX(double x)
{
    m_x = x;
    // Re-places the label too. For example, row 2 with a 16-pixel label puts it 32 pixels below
    // the top.
    m_line->point1->setCoords(x, 0);
    m_line->point2->setCoords(x, 1);
    m_text->position->setCoords(x, m_row * labelHeight());
}

QString MarkerLine::label() const
{
    return m_label;
}

void MarkerLine::setLabelRow(int row)
{
    m_row = row;
    setX(m_x);
}

void MarkerLine::setLabelStandsFor(int others)
{
    m_others = others;
    // For example, "lamp on" with others 2 becomes "lamp on (+2)", and 0 restores the plain label.
    m_text->setText(others > 0 ? QStringLiteral("%1 (+%2)").arg(m_label).arg(others) : m_label);
}

void MarkerLine::setLabelShown(bool shown)
{
    // A label is never shown for a hidden line, whatever is asked.
    m_text->setVisible(shown && m_line->visible());
}

bool MarkerLine::isLabelShown() const
{
    return m_text->visible();
}

QRect MarkerLine::labelRect() const
{
    // The pixel position follows the axes as they are at the call, so the rect holds only until
    // the range or layout changes.
    const QPointF top = m_line->point1->pixelPosition();
    const QMargins padding = m_text->padding();
    // int() truncates the pixel position. The width is the text plus 2 pixels of padding on each
    // side, so a 40-pixel text gives 44.
    return QRect(int(top.x()), int(top.y()) + m_row * labelHeight(),
        textRect().width() + padding.left() + padding.right(), labelHeight());
}

QRect MarkerLine::textRect() const
{
    // Measured with the item's font, alignment and current text, so a "(+n)" suffix widens it.
    return QFontMetrics(m_text->font())
        .boundingRect(QRect(), Qt::TextDontClip | m_text->textAlignment(), m_text->text());
}

int MarkerLine::labelHeight() const
{
    const QMargins padding = m_text->padding();
    return textRect().height() + padding.top() + padding.bottom();
}

bool MarkerLine::isVisible() const
{
    return m_line->visible();
}

void MarkerLine::setVisible(bool visible)
{
    m_line->setVisible(visible);
    // Showing the marker shows its label too, including one MarkerLabelLayout had left out, until
    // arrange runs again.
    m_text->setVisible(visible);
}

void MarkerLine::setColours(const QColor &foreground, const QColor &background)
{
    QPen pen = m_line->pen();
    pen.setColor(foreground);
    m_line->setPen(pen);
    m_text->setColor(foreground);
    m_text->setPen(QPen(foreground));
    m_text->setBrush(QBrush(background));
}
