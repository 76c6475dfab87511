#pragma once

#include "ControlButton.h"

// A control button whose icon takes three quarters of the button's shorter side.
class AutoSizeControlButton : public ControlButton
{
    Q_OBJECT

public:
    static constexpr double iconShare = 0.75;

    using ControlButton::ControlButton;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void initStyleOption(QStyleOptionToolButton *option) const override;

private:
    // Set while the size hint is computed, so that it uses the icon of the minimum size.
    mutable bool m_hinting = false;
};
