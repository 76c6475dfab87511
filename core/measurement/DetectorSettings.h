#pragma once

class PdControlThread;

// The settings a photodetector keeps that the console writes: what a detector that
// comes back after a re-plug is given again.
struct DetectorSettings
{
    int baseline = 0;
    bool temp_comp = false;
    int precision = 1;

    // Has the task write them to its detector before its first reading.
    void restoreWith(PdControlThread &task) const;
};
