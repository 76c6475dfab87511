#pragma once

#include "DeviceMap.h"
#include "SerialPortEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// The time each of the three queries of a search may take to write and to answer:
// a device that never answers must not hold the search (and the GUI thread) for ever.
inline constexpr std::chrono::milliseconds DEFAULT_REPLY_TIMEOUT { 5000 };

// Names of the ports whose USB vendor id is in TAVRIN_VIDS and whose product id is
// in pid_list, in listing order. Ports without USB ids are never selected.
QStringList search_tavrin_usb_ids(
    const QList<int> &pid_list, const PortLister &lister = system_ports);

// The value of one identity reply line, the one reading of it that the search and the
// driver share: the reply without its angle brackets, everything after its command word
// and the colon or blank that ends it ("<device SIPM A1>" and "<device:SIPM A1>" give
// "SIPM A1"). Throws InvalidResponseError for bytes that are not UTF-8,
// InvalidValueError("Invalid command") when the value holds "invalid", and
// InvalidValueError when the reply holds no value.
QString parse_response(const QByteArray &response);
QString parse_response(const QString &response);

// Port names from the comma-separated environment variable VELMORA_EXTRA_PORTS,
// asked as photodetectors although they carry no photodetector USB ids.
QStringList extra_ports();

// Asks every matching port for its product id, serial number and firmware. A port
// that fails (cannot be opened, no reply in time, a reply that does not parse) is
// logged at ERROR and left out; errors of other kinds reach the caller.
DeviceMap find_photonics_devices(const QList<int> &pid_list,
    const QStringList &connected_addresses = {}, const PortLister &lister = system_ports,
    std::chrono::milliseconds reply_timeout = DEFAULT_REPLY_TIMEOUT);

// The photodetector at one port, asked whatever ids the port has; an empty map when the
// port cannot be opened or gives no usable answer.
DeviceMap find_sipm_at(
    const QString &address, std::chrono::milliseconds reply_timeout = DEFAULT_REPLY_TIMEOUT);

// The attached photodetectors, by port name in the order found.
DeviceMap find_sipms(const PortLister &lister = system_ports,
    std::chrono::milliseconds reply_timeout = DEFAULT_REPLY_TIMEOUT);
