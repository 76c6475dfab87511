#pragma once

#include <QLabel>

// A window heading; the style sheets give it its size and the line beneath it.
class TitleLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TitleLabel(const QString &text = {}, QWidget *parent = nullptr);
};
