#pragma once

#include <QSpinBox>

// A whole-number spin box that lets the user type a number outside its range and,
// when the entry is confirmed (Enter, Return or loss of focus), pulls it to the
// nearest bound instead of refusing it.
class BoundedSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &input) const override;

private:
    QString withoutAffixes(const QString &text) const;
};
