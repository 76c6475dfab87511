#include "OutputLCD.h"

OutputLCD::OutputLCD(const QString &value, int digitCount, QWidget *parent)
    : QLCDNumber(parent)
{
    setDigitCount(digitCount);
    setSegmentStyle(QLCDNumber::Flat);
    // Shown as text so that a placeholder such as "--.---" appears as segments.
    display(value);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}
