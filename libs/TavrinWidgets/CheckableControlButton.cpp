/*
 * Makes a checkable control button whose glyph follows its checked state, each drawn from its
 * stored name in the palette's ButtonText colour.
 */
#include "CheckableControlButton.h"

#include "NamedIcon.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QIcon buttonTextIcon(const QString &glyph)
{
    return NamedIcon::icon(IconFont::MaterialDesignIcons, glyph,
        QGuiApplication::palette().color(QPalette::ButtonText));
}

} // namespace

CheckableControlButton::CheckableControlButton(
    const QString &falseIcon, const QString &trueIcon, QWidget *parent)
    : AutoSizeControlButton(buttonTextIcon(falseIcon), {}, 50, 50, parent)
    , false_icon(falseIcon)
    , true_icon(trueIcon.isEmpty() ? falseIcon : trueIcon)
{
    // An unknown name should fail here, not at the first toggle.
    NamedIcon::codePoint(IconFont::MaterialDesignIcons, true_icon);
    setCheckable(true);
    connect(this, &QToolButton::toggled, this, &CheckableControlButton::changeIcon);
}

// Reads the palette on each call, so calling it after a theme change redraws the glyph in the new
// colour.
void CheckableControlButton::changeIcon(bool checked)
{
    setIcon(buttonTextIcon(checked ? true_icon : false_icon));
}
