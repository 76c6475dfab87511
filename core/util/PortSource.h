#pragma once

#include "SerialPortEntry.h"

#include <memory>

class VirtualPhotodetector;

// The serial ports the device search sees: the system's, plus with simulation on
// one virtual photodetector on a pseudo-terminal, listed with the photodetector's
// USB ids. The simulated detector lives as long as this object.
class PortSource
{
public:
    explicit PortSource(bool simulate);
    ~PortSource();

    PortSource(const PortSource &) = delete;
    PortSource &operator=(const PortSource &) = delete;

    bool isSimulating() const { return m_simulator != nullptr; }
    // The simulated detector, or null when simulation is off.
    VirtualPhotodetector *simulator() const { return m_simulator.get(); }

    // Safe to call after this object is gone; the simulated port then no longer opens.
    PortLister lister() const;

private:
    std::unique_ptr<VirtualPhotodetector> m_simulator;
};
