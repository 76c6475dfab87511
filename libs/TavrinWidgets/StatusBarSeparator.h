#pragma once

#include <QFrame>

// A one-pixel vertical line between permanent status-bar items; its colour is the
// style sheet's foreground colour.
class StatusBarSeparator : public QFrame
{
    Q_OBJECT

public:
    explicit StatusBarSeparator(QWidget *parent = nullptr);
};
