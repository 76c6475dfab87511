#include "ColourSpinBox.h"

#include "InvalidValueError.h"

#include <QColor>
#include <QColorDialog>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

// Reads hexadecimal digits with an optional sign; values beyond int saturate, so that
// the spin box clamps them to the nearer end of its range.
int hexadecimalValue(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)([0-9A-Fa-f]+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        throw InvalidValueError(QStringLiteral("Not a hexadecimal colour: \"%1\"").arg(text));

    const bool negative = match.capturedView(1) == QLatin1String("-");
    bool ok = false;
    const qint64 magnitude = match.capturedView(2).toLongLong(&ok, 16);
    const qint64 limit = std::numeric_limits<int>::max();
    const qint64 saturated = ok ? std::min(magnitude, limit) : limit;
    return static_cast<int>(negative ? -saturated : saturated);
}

} // namespace

ColourSpinBox::ColourSpinBox(int minimum, int maximum, QWidget *parent)
    : QSpinBox(parent)
{
    setPrefix(QStringLiteral("#"));
    setDisplayIntegerBase(16);
    setRange(minimum, maximum);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
}

void ColourSpinBox::setValue(const QString &text)
{
    const QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    QSpinBox::setValue(hexadecimalValue(digits));
}

void ColourSpinBox::pickColour()
{
    const QColor chosen
        = QColorDialog::getColor(QColor(QRgb(value())), this, QStringLiteral("Select a Colour"));
    if (chosen.isValid())
        setValue(chosen.name());
}

QString ColourSpinBox::textFromValue(int value) const
{
    return QStringLiteral("%1").arg(value, 6, 16, QLatin1Char('0')).toUpper();
}
