/*
 * Makes a push button that shows the icon scaled to a square of the given side.
 */
#include "IconButton.h"

IconButton::IconButton(const QIcon &icon, int size, QWidget *parent)
    : QPushButton(parent)
{
    setIcon(icon);
    setIconSize(QSize(size, size));
}
