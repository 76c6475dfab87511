#pragma once

#include <QSpinBox>

// A colour 0xRRGGBB typed as six hexadecimal digits after a fixed "#", or by one of
// the colour names Qt knows ("orange", "SteelBlue"); a name shows as its digits once
// entered.
class ColourSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit ColourSpinBox(int minimum = 0, int maximum = 0xFFFFFF, QWidget *parent = nullptr);

    using QSpinBox::setValue;
    // Hexadecimal digits in either case, with or without a leading "#". Throws
    // InvalidValueError for any other text and leaves the value as it was.
    void setValue(const QString &text);

public slots:
    // Opens the colour dialog; a confirmed colour becomes the value.
    void pickColour();

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    QString typedPart(const QString &text) const;
};
