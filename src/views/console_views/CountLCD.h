#pragma once

#include "OutputLCD.h"

// A nine-digit count read-out that starts at 0.
class CountLCD : public OutputLCD
{
    Q_OBJECT

public:
    static constexpr int DIGITS = 9;

    explicit CountLCD(QWidget *parent = nullptr);
};
