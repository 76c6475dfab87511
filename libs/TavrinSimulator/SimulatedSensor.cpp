#include "SimulatedSensor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kReferenceTemperature = 25.0;
constexpr double kLightLevel = 180000.0;
// Counts per degree away from the reference temperature when uncompensated.
constexpr double kTemperatureCoefficient = 2500.0;

double wave(double seconds, double period, double phase = 0.0)
{
    return std::sin(2.0 * std::numbers::pi * seconds / period + phase);
}

} // namespace

SimulatedSensor::SimulatedSensor()
    : m_random(std::random_device {}())
{ }

double SimulatedSensor::elapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

double SimulatedSensor::meanTemperature() const
{
    const double t = elapsedSeconds();
    return kReferenceTemperature - 0.2 + 0.6 * wave(t, 300.0) + 0.15 * wave(t, 37.0, 1.0);
}

double SimulatedSensor::signalLevel() const
{
    const double t = elapsedSeconds();
    double level = kLightLevel + 1500.0 * wave(t, 47.0) + 400.0 * wave(t, 11.0, 2.0);
    if (!m_tempCompensation)
        level += kTemperatureCoefficient * (meanTemperature() - kReferenceTemperature);
    return level;
}

double SimulatedSensor::noiseSigma() const
{
    switch (m_precision) {
    case 1:
        return 600.0;
    case 3:
        return 60.0;
    default:
        return 200.0;
    }
}

int SimulatedSensor::count()
{
    std::normal_distribution<double> noise(0.0, noiseSigma());
    const double value = std::round(signalLevel() - m_baseline + noise(m_random));
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(kMaxCount)));
}

double SimulatedSensor::temperature()
{
    std::normal_distribution<double> noise(0.0, 0.01);
    return meanTemperature() + noise(m_random);
}

int SimulatedSensor::zero()
{
    m_baseline = static_cast<int>(std::lround(signalLevel()));
    return m_baseline;
}
