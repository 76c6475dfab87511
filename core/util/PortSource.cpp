/*
 * Decides at construction whether a simulated photodetector exists and hands out a lister that
 * adds it to the system's ports. A simulator without a pseudo-terminal is dropped with a warning.
 */
#include "PortSource.h"

#include "VirtualPhotodetector.h"
#include "usb_ids.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPortSource, "src.util.PortSource")

} // namespace

PortSource::PortSource(bool simulate)
{
    if (!simulate)
        return;
    m_simulator = std::make_unique<VirtualPhotodetector>();
    if (m_simulator->isValid()) {
        m_simulator->setKeepingHistory(false);
        return;
    }
    qCWarning(lcPortSource)
        << "No pseudo-terminal for the simulated photodetector; simulation is off.";
    m_simulator.reset();
}

PortSource::~PortSource() = default;

PortLister PortSource::lister() const
{
    if (!m_simulator)
        return system_ports;
    const SerialPortEntry simulated { m_simulator->portName(), TAVRIN_VID, PHOTODETECTOR_PID };
    // The entry is captured by value, so the lister never reaches back into this object.
    return [simulated] {
        QList<SerialPortEntry> ports = system_ports();
        ports << simulated;
        return ports;
    };
}
