#pragma once

#include <QLabel>

// A heading that always takes exactly its size hint; layouts never stretch it.
class FixedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FixedLabel(const QString &text = {}, QWidget *parent = nullptr);
};
