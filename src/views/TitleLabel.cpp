/*
 * Passes the heading text and parent straight to QLabel and adds nothing.
 */
#include "TitleLabel.h"

TitleLabel::TitleLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{ }
