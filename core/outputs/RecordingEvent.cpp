/*
 * Builds the texts of a recording's event rows. A marker's note is trimmed, and a note of only
 * blanks leaves just "marker 3".
 */
#include "RecordingEvent.h"

namespace RecordingEvent {

QString marker(int number, const QString &text)
{
    const QString name = QStringLiteral("marker %1").arg(number);
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? name : name + QStringLiteral(": ") + trimmed;
}

QString detectorLost()
{
    return QStringLiteral("detector lost");
}

QString reconnected(std::chrono::milliseconds gap)
{
    // Rounded to one decimal: a gap of 12345 ms reads "reconnected after 12.3 s".
    return QStringLiteral("reconnected after %1 s")
        .arg(QString::number(static_cast<double>(gap.count()) / 1000.0, 'f', 1));
}

} // namespace RecordingEvent
