/*
 * Reads the POSIX processor-time clocks of the process or of the calling thread, and the load
 * averages from /proc/loadavg.
 */
#include "ProcessorTime.h"

#include <QFile>

#include <ctime>

double ProcessorTime::seconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

qint64 ProcessorTime::threadNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QByteArray ProcessorTime::loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // Returns "?" when the file cannot be opened, so the figure printed beside the results is
    // never blank.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}
