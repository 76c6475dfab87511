#pragma once

#include <chrono>
#include <random>

// The physics behind the virtual photodetector: a light level that wanders a
// little, a temperature that drifts slowly around 25 C, counts that follow the
// baseline, get less noisy with more precision and drift with temperature while
// temperature compensation is off. Not thread-safe; its owner serialises access.
class SimulatedSensor
{
public:
    static constexpr int kMaxCount = 0xFFFFFF;

    SimulatedSensor();

    int count();
    double temperature();
    // Sets the baseline to the present signal level, so that readings sit near zero.
    int zero();

    int baseline() const { return m_baseline; }
    void setBaseline(int baseline) { m_baseline = baseline; }
    int precision() const { return m_precision; }
    void setPrecision(int precision) { m_precision = precision; }
    bool tempCompensation() const { return m_tempCompensation; }
    void setTempCompensation(bool on) { m_tempCompensation = on; }

private:
    double elapsedSeconds() const;
    double meanTemperature() const;
    double signalLevel() const;
    double noiseSigma() const;

    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mt19937 m_random;
    int m_baseline = 0;
    int m_precision = 2;
    bool m_tempCompensation = true;
};
