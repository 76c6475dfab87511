/*
 * Reads the VmRSS line of /proc/self/status, given in kB, and multiplies by 1024; "VmRSS:  5120
 * kB" gives 5242880.
 */
#include "ResidentMemory.h"

#include <QFile>

qint64 ResidentMemory::bytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}
