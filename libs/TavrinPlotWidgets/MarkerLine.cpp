#include "MarkerLine.h"

#include <qcustomplot.h>

namespace {

constexpr int LABEL_PADDING = 2;

} // namespace

MarkerLine::MarkerLine(QCustomPlot *plot, const QString &label, Qt::PenStyle style)
    : m_plot(plot)
    , m_line(new QCPItemStraightLine(plot))
    , m_text(new QCPItemText(plot))
{
    m_line->setSelectable(false);
    QPen pen = m_line->pen();
    pen.setStyle(style);
    m_line->setPen(pen);
    m_text->setSelectable(false);
    m_text->setText(label);
    m_text->setPadding(QMargins(LABEL_PADDING, 0, LABEL_PADDING, 0));
    // Beside the line at the top of the view, whatever the y range.
    m_text->position->setTypeX(QCPItemPosition::ptPlotCoords);
    m_text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    m_text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setClipToAxisRect(true);
    setX(0);
}

MarkerLine::~MarkerLine()
{
    if (!m_plot)
        return;
    m_plot->removeItem(m_text);
    m_plot->removeItem(m_line);
}

void MarkerLine::setX(double x)
{
    m_x = x;
    m_line->point1->setCoords(x, 0);
    m_line->point2->setCoords(x, 1);
    m_text->position->setCoords(x, 0);
}

QString MarkerLine::label() const
{
    return m_text->text();
}

bool MarkerLine::isVisible() const
{
    return m_line->visible();
}

void MarkerLine::setVisible(bool visible)
{
    m_line->setVisible(visible);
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
