#pragma once

#include "AutoSizeControlButton.h"

// A checkable control button with one Material Design Icons glyph per state, drawn
// in the palette's ButtonText colour. It keeps the glyph names so that its owner can
// redraw them after a theme change.
class CheckableControlButton : public AutoSizeControlButton
{
    Q_OBJECT

public:
    // Without trueIcon the button shows falseIcon in both states.
    explicit CheckableControlButton(
        const QString &falseIcon, const QString &trueIcon = {}, QWidget *parent = nullptr);

    const QString false_icon;
    const QString true_icon;

public slots:
    // Draws the glyph of the given state in the palette's current ButtonText colour.
    void changeIcon(bool checked);
};
