/*
 * Builds the text of each event row a recording holds, one function per kind of event, from the
 * values given; durations are shown in seconds to one decimal.
 */
#include "RecordingEvent.h"

namespace {

// Milliseconds to seconds with one decimal, e.g. 8149 ms gives "8.1".
QString tenths(std::chrono::milliseconds span)
{
    return QString::number(static_cast<double>(span.count()) / 1000.0, 'f', 1);
}

} // namespace

namespace RecordingEvent {

QString marker(int number, const QString &text, std::chrono::milliseconds set_before)
{
    const QString name = QStringLiteral("marker %1").arg(number);
    const QString trimmed = text.trimmed();
    // A text of only spaces counts as none, leaving "marker 3".
    const QString marker = trimmed.isEmpty() ? name : name + QStringLiteral(": ") + trimmed;
    const QString before = tenths(set_before);
    // A delay that rounds to 0.0 s, such as 40 ms, adds no "set … before" note.
    if (before == QLatin1String("0.0"))
        return marker;
    return marker + QStringLiteral(" (set %1 s before)").arg(before);
}

QString detectorLost()
{
    return QStringLiteral("detector lost");
}

QString reconnected(std::chrono::milliseconds gap)
{
    return QStringLiteral("reconnected after %1 s").arg(tenths(gap));
}

QString detector(const QString &name, const QString &firmware)
{
    return QStringLiteral("detector %1 (firmware %2)").arg(name, firmware);
}

QString precision(int precision)
{
    return QStringLiteral("precision %1").arg(precision);
}

QString baseline(int baseline)
{
    return QStringLiteral("baseline %1").arg(baseline);
}

QString tempCompensation(bool on)
{
    return QStringLiteral("temperature compensation %1")
        .arg(on ? QLatin1String("on") : QLatin1String("off"));
}

QString zeroed(int baseline)
{
    return QStringLiteral("zeroed: baseline %1").arg(baseline);
}

QString zeroOffset(std::optional<qint64> offset)
{
    return offset ? QStringLiteral("zero offset %1").arg(*offset)
                  : QStringLiteral("zero offset off");
}

} // namespace RecordingEvent
