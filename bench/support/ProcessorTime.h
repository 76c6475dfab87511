#pragma once

#include <QByteArray>
#include <QtGlobal>

// The processor time every thread of this process has used, in seconds: on a machine
// others load, the wall time says more about them than about the work measured.
class ProcessorTime
{
public:
    ProcessorTime() = delete;

    static double seconds();
    // The calling thread's alone, in nanoseconds: what the GUI thread itself spent.
    static qint64 threadNanoseconds();
    // The machine's load averages as the system gives them, to print beside figures.
    static QByteArray loadAverage();
};
