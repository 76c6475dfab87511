#pragma once

// The processor time every thread of this process has used, in seconds: on a machine
// others load, the wall time says more about them than about the work measured.
class ProcessorTime
{
public:
    ProcessorTime() = delete;

    static double seconds();
};
