#pragma once

#include <QIcon>
#include <QPushButton>

// A push button that shows an icon of a fixed size. A file or resource path
// converts to the icon.
class IconButton : public QPushButton
{
    Q_OBJECT

public:
    explicit IconButton(const QIcon &icon = {}, int size = 15, QWidget *parent = nullptr);
};
