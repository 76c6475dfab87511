/*
 * Runs the commands that need only one search or one exchange with a detector. list_devices
 * searches with find_sipms and prints either a JSON array or one tab-separated line per device.
 * print_setting reads one value and prints it, write_setting sends one value, and zero_detector
 * prints what zero returns. Exceptions from the device are not caught here.
 */
#include "DeviceCommands.h"

#include "SiPM.h"
#include "StandardOutput.h"
#include "find_devices.h"
#include "outputs/ReadingRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString firmwareText(const TavrinDeviceDetails &details)
{
    // A device without a known firmware version gives an empty string, both in JSON and in the
    // last column of the text lines.
    const std::optional<Version> firmware = details.firmware();
    return firmware ? firmware->toString() : QString();
}

void printJson(const DeviceMap &devices)
{
    QJsonArray list;
    // Entries follow the map's iteration order, and each becomes an object with four keys.
    for (const auto &[port, details] : devices) {
        list.append(QJsonObject { { QStringLiteral("port"), port },
            { QStringLiteral("product_id"), details.product_id() },
            { QStringLiteral("serial_number"), details.serial_no() },
            { QStringLiteral("firmware"), firmwareText(details) } });
    }
    StandardOutput::write(QJsonDocument(list).toJson(QJsonDocument::Indented));
}

void printLines(const DeviceMap &devices)
{
    // The hint goes to standard error, so standard output stays empty and scripts reading it see
    // no rows.
    if (devices.isEmpty())
        StandardOutput::printError(QStringLiteral("No photodetector found. To try the tool "
                                                  "without one, add --simulate (velmora-cli "
                                                  "--simulate list)."));
    for (const auto &[port, details] : devices) {
        // Four tab-separated columns: port, product id, serial number and firmware.
        StandardOutput::printLine(QStringList { port, details.product_id(),
            QString::number(details.serial_no()), firmwareText(details) }
                                      .join(QLatin1Char('\t')));
    }
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

void list_devices(const PortLister &lister, bool json)
{
    const DeviceMap devices = find_sipms(lister);
    if (json)
        printJson(devices);
    else
        printLines(devices);
}

void print_setting(SiPM &detector, Invocation::Setting setting)
{
    switch (setting) {
    case Invocation::Setting::Baseline:
        StandardOutput::printLine(QString::number(detector.baseline()));
        return;
    case Invocation::Setting::TempComp:
        // Any nonzero value the device reports is shown as "on".
        StandardOutput::printLine(onOff(detector.temp_compensation() != 0));
        return;
    case Invocation::Setting::Precision:
        StandardOutput::printLine(QString::number(detector.precision()));
        return;
    case Invocation::Setting::Temperature:
        StandardOutput::printLine(ReadingRow::temperatureText(detector.temperature()));
        return;
    case Invocation::Setting::Firmware:
        StandardOutput::printLine(detector.firmware().toString());
        return;
    }
}

void write_setting(SiPM &detector, Invocation::Setting setting, int value)
{
    switch (setting) {
    case Invocation::Setting::Baseline:
        detector.setBaseline(value);
        return;
    case Invocation::Setting::TempComp:
        // Any nonzero value switches compensation on; 0 switches it off.
        detector.setTempCompensation(value != 0);
        return;
    case Invocation::Setting::Precision:
        detector.setPrecision(value);
        return;
    case Invocation::Setting::Temperature:
    // Temperature and firmware can only be read. Passing them here reaches Q_UNREACHABLE, so
    // callers must keep them out.
    case Invocation::Setting::Firmware:
        break;
    }
    Q_UNREACHABLE();
}

void zero_detector(SiPM &detector)
{
    // Prints the number that zero() returns.
    StandardOutput::printLine(QString::number(detector.zero()));
}
