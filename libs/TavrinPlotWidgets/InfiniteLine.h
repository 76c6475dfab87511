#pragma once

#include <qcustomplot.h>

// A horizontal or vertical line across the whole view at one position. As an item,
// not a plottable, it never takes part in auto-ranging. The user cannot drag it.
class InfiniteLine : public QCPItemStraightLine
{
    Q_OBJECT

public:
    InfiniteLine(QCustomPlot *plot, Qt::Orientation orientation);

    Qt::Orientation orientation() const { return m_orientation; }
    double pos() const { return m_pos; }
    void setPos(double pos);

private:
    const Qt::Orientation m_orientation;
    double m_pos = 0;
};
