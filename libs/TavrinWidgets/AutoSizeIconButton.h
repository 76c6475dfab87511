#pragma once

#include "IconButton.h"

// An icon button whose icon takes a fixed share of the button's shorter side.
class AutoSizeIconButton : public IconButton
{
    Q_OBJECT

public:
    // Throws InvalidValueError when scale is not between 0 and 1.
    explicit AutoSizeIconButton(
        const QIcon &icon = {}, double scale = 0.75, QWidget *parent = nullptr);

    double scale() const { return m_scale; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void initStyleOption(QStyleOptionButton *option) const override;

private:
    double m_scale = 0.75;
    QSize m_hintIconSize;
    // Set while the size hint is computed, so that it uses m_hintIconSize.
    mutable bool m_hinting = false;
};
