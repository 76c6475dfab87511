#pragma once

#include <QLabel>

// The title over a read-out; the style sheets select it by its class name.
class ResultTitleLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
};
