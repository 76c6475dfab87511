#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One serial port as the port listing reports it; ports that are not USB devices
// have no ids.
struct SerialPortEntry
{
    QString name;
    std::optional<int> vid;
    std::optional<int> pid;
};

// The seam through which device discovery lists serial ports.
using PortLister = std::function<QList<SerialPortEntry>()>;

// The system's serial ports, in the order the serial-port library lists them.
QList<SerialPortEntry> system_ports();
