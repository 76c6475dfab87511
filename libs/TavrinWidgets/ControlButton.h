#pragma once

#include <QIcon>
#include <QToolButton>

// A large tool button for control panels that reports hovering, so that a panel can
// show the button's tool tip elsewhere.
class ControlButton : public QToolButton
{
    Q_OBJECT

public:
    // Without text the button shows the icon only; with text, the text goes under it.
    explicit ControlButton(const QIcon &icon, const QString &text = {}, int height = 50,
        int width = 50, QWidget *parent = nullptr);

signals:
    void mouse_enter(const QString &toolTip);
    void mouse_leave();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
