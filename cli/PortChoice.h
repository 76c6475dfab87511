#pragma once

#include "SerialPortEntry.h"

#include <QString>

#include <optional>

// The port a device command talks to: the one given, or else the only photodetector
// the search finds. Throws DeviceConnectionError when it finds none and UsageError
// when it finds several, for then only --port can say which.
QString choose_port(const std::optional<QString> &port, const PortLister &lister);
