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

// Qt's colour names in lower case, without "transparent", which has no RRGGBB of its own.
const QStringList &colourNames()
{
    static const QStringList names = [] {
        QStringList opaque;
        for (const QString &name : QColor::colorNames()) {
            if (name != QLatin1String("transparent"))
                opaque << name.toLower();
        }
        return opaque;
    }();
    return names;
}

bool isColourName(const QString &text)
{
    return colourNames().contains(text.toLower());
}

bool startsColourName(const QString &text)
{
    const QString lower = text.toLower();
    return std::any_of(colourNames().cbegin(), colourNames().cend(),
        [&lower](const QString &name) { return name.startsWith(lower); });
}

} // namespace

ColourSpinBox::ColourSpinBox(int minimum, int maximum, QWidget *parent)
    : QSpinBox(parent)
{
    setPrefix(QStringLiteral("#"));
    setDisplayIntegerBase(16);
    setRange(minimum, maximum);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setToolTip(tr("Six hexadecimal digits RRGGBB, or a colour name such as orange"));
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

int ColourSpinBox::valueFromText(const QString &text) const
{
    const QString typed = typedPart(text);
    if (isColourName(typed))
        return static_cast<int>(QColor::fromString(typed.toLower()).rgb() & 0xFFFFFF);
    return QSpinBox::valueFromText(text);
}

// Digits as a spin box of base 16 takes them; else letters on their way to a colour
// name. Anything else is refused as it is typed.
QValidator::State ColourSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State digits = QSpinBox::validate(input, pos);
    if (digits != QValidator::Invalid)
        return digits;
    const QString typed = typedPart(input);
    if (isColourName(typed))
        return QValidator::Acceptable;
    return startsColourName(typed) ? QValidator::Intermediate : QValidator::Invalid;
}

QString ColourSpinBox::typedPart(const QString &text) const
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(prefix()) ? trimmed.mid(prefix().size()).trimmed() : trimmed;
}
