#pragma once

#include <QLCDNumber>

// The seven-segment read-out. Size limits and colours come from the style sheets,
// which select this class by name.
class OutputLCD : public QLCDNumber
{
    Q_OBJECT

public:
    explicit OutputLCD(const QString &value = QStringLiteral("--.---"), int digitCount = 7,
        QWidget *parent = nullptr);
};
