/*
 * Gives a label a fixed size policy in both directions, so it keeps its size hint.
 */
#include "FixedLabel.h"

FixedLabel::FixedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
