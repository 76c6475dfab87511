/*
 * Copies each listed port's name, and its vendor and product ids only where the library reports
 * them; otherwise the ids stay empty.
 */
#include "SerialPortEntry.h"

#include <QSerialPortInfo>

QList<SerialPortEntry> system_ports()
{
    QList<SerialPortEntry> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry { info.portName(), std::nullopt, std::nullopt };
        if (info.hasVendorIdentifier())
            entry.vid = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            entry.pid = info.productIdentifier();
        ports << entry;
    }
    return ports;
}
