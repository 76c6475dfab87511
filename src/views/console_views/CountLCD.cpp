#include "CountLCD.h"

CountLCD::CountLCD(QWidget *parent)
    : OutputLCD(QStringLiteral("0"), DIGITS, parent)
{ }
