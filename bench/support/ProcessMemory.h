#pragma once

// Resident memory of this process, in megabytes of 10^6 bytes, as Linux reports it.
class ProcessMemory
{
public:
    ProcessMemory() = delete;

    static double residentMb();
    // The most the process has held resident since it started.
    static double peakResidentMb();
};
