#pragma once

#include "SingleYPlotOptions.h"

#include <qcustomplot.h>

#include <optional>

class BackgroundPaintBuffer;
class PositionRateLimiter;
class QMenu;

// A plot with one y axis: labelled bottom and left axes framed by a top and a
// right axis without tick labels, a faint grid, both axes auto-ranged to the
// plottables, and mouse pan and zoom. Panning or zooming an axis turns its
// auto-range off until the user asks for it again from the context menu. Mouse
// positions are reported at most MOUSE_RATE times per second, in data coordinates.
//
// A drag with Shift held, or any drag while stretches are selected, selects a stretch
// of x instead of panning or zooming, and reports it as it goes.
class SingleYPlot : public QCustomPlot
{
    Q_OBJECT

public:
    enum class MouseMode { Pan, RectangleZoom };

    static constexpr int MOUSE_RATE = 60;
    static constexpr double GRID_OPACITY = 0.2;
    static constexpr int TICK_LABEL_PADDING = 5;
    static constexpr int FRAME_WIDTH = 2;
    // QCustomPlot's own number of horizontal ticks, kept where the labels fit.
    static constexpr int MOST_X_TICKS = 5;

    explicit SingleYPlot(const SingleYPlotOptions &options = {}, QWidget *parent = nullptr);

    // Axes in foreground at width FRAME_WIDTH, the view border likewise, and the
    // background behind everything.
    void updateTheme(const QColor &foreground, const QColor &background);
    // The line and ticks of all four axes; the grid takes the pen's colour.
    void setAxisPen(const QPen &pen);
    // Tick labels and axis labels.
    void setAxisTextColour(const QColor &colour);
    void setViewBorder(const QPen &pen);
    QPen viewBorder() const;
    void setBackgroundColour(const QColor &colour);
    QColor backgroundColour() const { return m_background; }

    void setGridVisible(bool visible);
    bool isGridVisible() const;

    void setMenuEnabled(bool enabled);
    bool isMenuEnabled() const;
    // The context menu: range and mouse-mode controls of the view.
    QMenu *viewMenu() const { return m_menu; }
    // The context menu's submenu of the x or the y axis.
    QMenu *axisMenu(Qt::Orientation orientation) const
    {
        return orientation == Qt::Horizontal ? m_xMenu : m_yMenu;
    }

    // A logarithmic y axis: values at or below 0 have no place on it.
    void setLogarithmic(bool logarithmic);
    bool isLogarithmic() const;
    // With x auto-ranged, how much of the x axis shows, up to the largest x: 0 for all
    // of it. While a span is set, an auto-ranged y axis fits what lies within the view.
    void setXSpan(double span);
    double xSpan() const { return m_xSpan; }
    // Where the axis rect lies when the whole plot is drawn at size, as a picture of it is.
    QRect axisRectAt(const QSize &size);

    bool isAutoRange(Qt::Orientation orientation) const;
    // Turning auto-range on fits the axis to the plottables at the next replot.
    void setAutoRange(Qt::Orientations orientations, bool enabled);
    // Fits the auto-ranged axes to the plottables now, as every replot first does.
    void applyAutoRange();

    MouseMode mouseMode() const { return m_mouseMode; }
    void setMouseMode(MouseMode mode);

    // Whether a drag without Shift selects a stretch.
    bool isSelectingStretches() const { return m_selectingStretches; }
    void setSelectingStretches(bool selecting);

public slots:
    // Takes one widget position from the rate limiter and, when it lies inside
    // the plot area (axes and labels included), reports it in data coordinates.
    void mouseMoved(const QPointF &position);

signals:
    void coord_signal(const QPointF &position);
    // The pointer has left the widget; no position of it follows until it is back.
    void pointerLeft();
    // Auto-range was switched on or off for an axis.
    void autoRangeChanged();
    // A selecting drag runs from x `from` to x `to`, in data coordinates; `to` may lie
    // left of `from`.
    void stretchDragged(double from, double to);
    // A selecting drag ended there; a click without a drag gives from == to.
    void stretchSelected(double from, double to);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // With an opaque background the bottom buffer holds the whole picture: copied,
    // without the background filled beneath it first.
    void paintEvent(QPaintEvent *event) override;

private:
    // Runs a mouse handler of the base class, noting that range changes it makes
    // come from the user.
    template <typename Handler> void asUser(Handler handler);

    void setUpAxes(const SingleYPlotOptions &options);
    void setUpGrid();
    void setUpMenu();
    void fitHorizontalTicks();
    // Fits y to the values within the x range, as rescaling fits it to all of them.
    void fitVerticalToView();
    bool horizontalLabelsFit() const;
    double mouseX(const QMouseEvent &event) const;
    void rangeChanged(Qt::Orientation orientation);
    QList<QCPAxis *> frameAxes() const;
    // The background when it is one colour alone, or none.
    QColor plainBackground() const;
    bool isPaintedOpaque() const;

    // What the horizontal tick labels were last fitted for: the same range on the
    // same length in the same font gives the same labels.
    struct TickFit
    {
        QCPRange range;
        int length = 0;
        QFont font;

        bool operator==(const TickFit &) const = default;
    };

    PositionRateLimiter *m_limiter = nullptr;
    QCPItemRect *m_border = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_xMenu = nullptr;
    QMenu *m_yMenu = nullptr;
    // Shared with QCustomPlot, which draws every layer below the first buffered one
    // into it.
    QSharedPointer<BackgroundPaintBuffer> m_bottomBuffer;
    QColor m_background = Qt::white;
    QAction *m_xAutoAction = nullptr;
    QAction *m_yAutoAction = nullptr;
    QAction *m_panAction = nullptr;
    QAction *m_zoomAction = nullptr;
    double m_xSpan = 0;
    bool m_xAuto = true;
    bool m_yAuto = true;
    bool m_userInput = false;
    bool m_autoRanging = false;
    MouseMode m_mouseMode = MouseMode::Pan;
    bool m_selectingStretches = false;
    // Where a selecting drag started, in data coordinates; none outside one.
    std::optional<double> m_stretchStart;
    std::optional<TickFit> m_tickFit;
};
