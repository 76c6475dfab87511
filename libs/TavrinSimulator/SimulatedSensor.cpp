/*
 * Models the detector's signal as a fixed function of the time since construction, plus random
 * noise. The parts are a slowly wandering dark level, a light pattern that repeats every minute,
 * and a drifting temperature. The temperature moves the dark level only while compensation is off.
 * count() subtracts the baseline and adds Gaussian noise, and zero() fixes the baseline at the
 * noiseless level.
 */
#include "SimulatedSensor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kReferenceTemperature = 25.0;
constexpr double kDarkLevel = 1800.0;
// Counts per degree away from the reference temperature when uncompensated.
constexpr double kTemperatureCoefficient = 150.0;

// The light repeats every minute: dark for a while, two steps up, dark again with a
// few short pulses.
constexpr double kLightPeriod = 60.0;
struct LightSpell
{
    double from;
    double to;
    double level;
};
// Times are seconds into the minute, and each spell covers [from, to). At 102 s the phase is 42,
// so the light is 4500.
constexpr std::array<LightSpell, 5> kLightSpells { { { 25.0, 40.0, 2000.0 }, { 40.0, 45.0, 4500.0 },
    { 48.0, 48.4, 3000.0 }, { 51.0, 51.4, 3000.0 }, { 54.0, 54.4, 3000.0 } } };

double wave(double seconds, double period, double phase = 0.0)
{
    return std::sin(2.0 * std::numbers::pi * seconds / period + phase);
}

double meanTemperatureAt(double seconds)
{
    // Stays between about 24.05 and 25.55: 24.8, plus at most 0.6 and 0.15 either way.
    return kReferenceTemperature - 0.2 + 0.6 * wave(seconds, 300.0)
        + 0.15 * wave(seconds, 37.0, 1.0);
}

} // namespace

SimulatedSensor::SimulatedSensor()
    : m_random(std::random_device {}())
{ }

double SimulatedSensor::lightAt(double seconds)
{
    const double phase = std::fmod(seconds, kLightPeriod);
    for (const LightSpell &spell : kLightSpells) {
        if (phase >= spell.from && phase < spell.to)
            return spell.level;
    }
    return 0.0;
}

double SimulatedSensor::darkLevelAt(double seconds, bool tempCompensation)
{
    double level = kDarkLevel + 40.0 * wave(seconds, 47.0) + 15.0 * wave(seconds, 11.0, 2.0);
    // At 24.8 degrees, an uncompensated level drops by 150 × 0.2 = 30 counts.
    if (!tempCompensation)
        level += kTemperatureCoefficient * (meanTemperatureAt(seconds) - kReferenceTemperature);
    return level;
}

double SimulatedSensor::elapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

double SimulatedSensor::signalLevel() const
{
    const double t = elapsedSeconds();
    return darkLevelAt(t, m_tempCompensation) + (m_lightShow ? lightAt(t) : 0.0);
}

double SimulatedSensor::noiseWidth() const
{
    switch (m_precision) {
    case 1:
        return 120.0;
    case 3:
        return 12.0;
    default:
        return 40.0;
    }
}

int SimulatedSensor::count()
{
    std::normal_distribution<double> noise(0.0, noiseWidth());
    const double value = std::round(signalLevel() - m_baseline + noise(m_random));
    // Rounded before it is clamped to ±kMaxCount. Each call draws new noise from m_random.
    return static_cast<int>(
        std::clamp(value, -static_cast<double>(kMaxCount), static_cast<double>(kMaxCount)));
}

double SimulatedSensor::temperature()
{
    std::normal_distribution<double> noise(0.0, 0.01);
    return meanTemperatureAt(elapsedSeconds()) + noise(m_random);
}

int SimulatedSensor::zero()
{
    // Light is included but noise is not, so readings just after sit near zero only while the
    // light stays at the same level.
    m_baseline = static_cast<int>(std::lround(signalLevel()));
    return m_baseline;
}
