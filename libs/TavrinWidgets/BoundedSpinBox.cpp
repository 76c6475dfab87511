#include "BoundedSpinBox.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// A whole decimal number with blanks around it and an optional sign. Numbers beyond
// the 64-bit range saturate: they are out of any spin box's range all the same.
std::optional<qint64> wholeNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([+-]?)([0-9]+)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const bool negative = match.capturedView(1) == QLatin1String("-");
    bool ok = false;
    const qint64 magnitude = match.capturedView(2).toLongLong(&ok);
    if (!ok)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? -magnitude : magnitude;
}

} // namespace

QValidator::State BoundedSpinBox::validate(QString &text, int &pos) const
{
    if (const std::optional<qint64> value = wholeNumber(withoutAffixes(text))) {
        // Out of range is never Invalid, so that the user can go on typing.
        return *value >= minimum() && *value <= maximum() ? QValidator::Acceptable
                                                          : QValidator::Intermediate;
    }
    // QSpinBox strips the prefix and suffix itself.
    return QSpinBox::validate(text, pos);
}

void BoundedSpinBox::fixup(QString &input) const
{
    if (const std::optional<qint64> value = wholeNumber(withoutAffixes(input))) {
        // Rewritten as the nearest bound; the spin box then takes it as a valid entry.
        const qint64 clamped = std::clamp<qint64>(*value, minimum(), maximum());
        input = prefix() + QString::number(clamped) + suffix();
    }
    QSpinBox::fixup(input);
}

QString BoundedSpinBox::withoutAffixes(const QString &text) const
{
    QString result = text;
    if (!prefix().isEmpty() && result.startsWith(prefix()))
        result.remove(0, prefix().size());
    if (!suffix().isEmpty() && result.endsWith(suffix()))
        result.chop(suffix().size());
    return result;
}
