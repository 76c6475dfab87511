/*
 * Makes a frame drawn as a vertical line to separate items in the status bar.
 */
#include "StatusBarSeparator.h"

StatusBarSeparator::StatusBarSeparator(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::VLine);
}
