#pragma once

#include <chrono>
#include <random>

// The physics behind the virtual photodetector: a dark level that wanders a little,
// light that comes in steps and short pulses now and then, a temperature that drifts
// slowly around 25 C. Counts are the signal minus the baseline, with noise that
// shrinks with more precision, and drift with temperature while temperature
// compensation is off. The whole signal stays well inside the baseline's range of
// +-10000, so zeroing always gives a baseline the console can set. Not thread-safe;
// its owner serialises access.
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
    // The light's steps and pulses; without them only the dark level remains.
    void setLightShow(bool on) { m_lightShow = on; }
    // The standard deviation of a count's noise at the present precision.
    double noiseWidth() const;

    // The light, in counts, `seconds` after the sensor was made.
    static double lightAt(double seconds);
    // The signal without light or noise, `seconds` after the sensor was made.
    static double darkLevelAt(double seconds, bool tempCompensation);

private:
    double elapsedSeconds() const;
    double signalLevel() const;

    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mt19937 m_random;
    int m_baseline = 0;
    int m_precision = 2;
    bool m_tempCompensation = true;
    bool m_lightShow = true;
};
