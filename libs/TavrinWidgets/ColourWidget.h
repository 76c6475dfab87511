#pragma once

#include "AutoSizeIconButton.h"
#include "ColourSpinBox.h"

#include <QFrame>
#include <QLabel>

// A colour field: a label, the colour as six hexadecimal digits and a swatch button
// that opens the colour dialog. The colour leaves it as "#" and six upper-case digits.
class ColourWidget : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString colour READ colour WRITE setColour NOTIFY changed_signal)

public:
    explicit ColourWidget(const QString &label = {}, QWidget *parent = nullptr);

    // "#" and six lower-case digits.
    static QString parseColour(int colour);
    // The text with "#" put in front when it has none.
    static QString parseColour(const QString &colour);

    QString colour() const;
    // Throws InvalidValueError for text that is not hexadecimal; nothing changes then.
    void setColour(const QString &colour);

    QLabel *const label = new QLabel(this);
    ColourSpinBox *const spin_box = new ColourSpinBox(0, 0xFFFFFF, this);
    AutoSizeIconButton *const picker;

signals:
    void changed_signal();

public slots:
    void changeColour(int colour);
};
