#include "InfiniteLine.h"

InfiniteLine::InfiniteLine(QCustomPlot *plot, Qt::Orientation orientation)
    : QCPItemStraightLine(plot)
    , m_orientation(orientation)
{
    setSelectable(false);
    setPos(0);
}

void InfiniteLine::setPos(double pos)
{
    m_pos = pos;
    // Two points on the line fix it; the item extends it across the view.
    if (m_orientation == Qt::Horizontal) {
        point1->setCoords(0, pos);
        point2->setCoords(1, pos);
    } else {
        point1->setCoords(pos, 0);
        point2->setCoords(pos, 1);
    }
}
