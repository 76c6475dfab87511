#pragma once

#include <QComboBox>

// The toolbar's list of photodetectors, each item named by product, serial number and
// port. It is always as wide as its longest item: when the toolbar runs short of room,
// later controls move to the toolbar's extension menu rather than an item being cut
// off, so that two detectors can be told apart by their ports. The current item's
// text is also the box's tool tip.
class AddressBox : public QComboBox
{
    Q_OBJECT

public:
    explicit AddressBox(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
};
