#pragma once

#include <QColor>
#include <QPointer>
#include <QString>

class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;

// A vertical line across the view at one x, with a short label at its top: a marker
// on the plot. As items, not plottables, they never take part in auto-ranging. The
// plot owns the two items; the marker takes them off the plot when it goes, unless the
// plot went first and took them with it, as when a window closes.
class MarkerLine
{
public:
    MarkerLine(QCustomPlot *plot, const QString &label, Qt::PenStyle style = Qt::SolidLine);
    ~MarkerLine();

    MarkerLine(const MarkerLine &) = delete;
    MarkerLine &operator=(const MarkerLine &) = delete;

    double x() const { return m_x; }
    void setX(double x);
    QString label() const;
    bool isVisible() const;
    void setVisible(bool visible);
    // The line and the label's text and frame in `foreground`, the label's box filled
    // with `background`.
    void setColours(const QColor &foreground, const QColor &background);

    QCPItemStraightLine *line() const { return m_line; }
    QCPItemText *text() const { return m_text; }

private:
    const QPointer<QCustomPlot> m_plot;
    QCPItemStraightLine *const m_line;
    QCPItemText *const m_text;
    double m_x = 0;
};
