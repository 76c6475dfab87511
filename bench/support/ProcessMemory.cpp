/*
 * Reads a named field from /proc/self/status and converts its kB figure to megabytes of 10^6
 * bytes, reopening the file on each call.
 */
#include "ProcessMemory.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// A "Vm...: <n> kB" line of /proc/self/status, in megabytes.
double statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QRegularExpression line(
        QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(name)), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    // A kB counts as 1,024 bytes here, so 1,000 kB gives 1.024 MB; an unreadable file or absent
    // field gives 0.
    return match.hasMatch() ? match.captured(1).toDouble() * 1024 / 1e6 : 0;
}

} // namespace

double ProcessMemory::residentMb()
{
    return statusField("VmRSS");
}

double ProcessMemory::peakResidentMb()
{
    return statusField("VmHWM");
}
