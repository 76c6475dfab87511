#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Lets a window repaint at most once per screen frame. Qt repaints a window soon
// after anything in it changes, so live read-outs and plots that change thousands
// of times a second would repaint it as often, though the screen shows one frame
// per refresh. A repaint asked for sooner than a frame after the last one waits
// until the frame is over and then paints everything as it is at that time.
class RepaintPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr int FRAME_MS = 16;

    // Paces the window that widget lies in; lives as long as that window.
    explicit RepaintPacer(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void repaintNow();

    QWidget *const m_window;
    QElapsedTimer m_sinceRepaint;
    QTimer m_deferred;
};
