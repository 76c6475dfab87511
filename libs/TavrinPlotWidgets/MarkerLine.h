#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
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
    // Moves the label down by `row` label heights, so that labels of markers close
    // together can stand one under another.
    void setLabelRow(int row);
    int labelRow() const { return m_row; }
    // The label stands for `others` more markers nearby whose labels are not shown, and
    // says so after its text.
    void setLabelStandsFor(int others);
    int labelStandsFor() const { return m_others; }
    void setLabelShown(bool shown);
    bool isLabelShown() const;
    // Where the label is drawn at its row with the axes as they are, in pixels.
    QRect labelRect() const;
    bool isVisible() const;
    void setVisible(bool visible);
    // The line and the label's text and frame in `foreground`, the label's box filled
    // with `background`.
    void setColours(const QColor &foreground, const QColor &background);

    QCPItemStraightLine *line() const { return m_line; }
    QCPItemText *text() const { return m_text; }

private:
    QRect textRect() const;
    int labelHeight() const;

    const QPointer<QCustomPlot> m_plot;
    QCPItemStraightLine *const m_line;
    QCPItemText *const m_text;
    QString m_label;
    double m_x = 0;
    int m_row = 0;
    int m_others = 0;
};
