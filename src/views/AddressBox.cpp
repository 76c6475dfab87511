#include "AddressBox.h"

AddressBox::AddressBox(QWidget *parent)
    : QComboBox(parent)
{
    setAccessibleName(QStringLiteral("Address Box"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

// The style sheet's minimum width still holds, as a floor of the size hint.
QSize AddressBox::minimumSizeHint() const
{
    return sizeHint();
}
