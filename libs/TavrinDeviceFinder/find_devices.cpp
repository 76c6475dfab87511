/*
 * Finds instruments on serial ports and asks each one who it is. A port is a candidate when its
 * USB vendor id is in TAVRIN_VIDS and its product id is in the requested list. When photodetectors
 * are requested, names from an environment variable are added after those ports. Ports the caller
 * already holds are skipped. Each remaining port is opened at a fixed line speed and asked three
 * identity queries in turn, and parse_response reads each reply. A port whose asking throws
 * SerialPortError or InvalidValueError is logged and left out of the map; any other error reaches
 * the caller.
 */
#include "find_devices.h"

#include "ErrorInfo.h"
#include "InvalidResponseError.h"
#include "InvalidValueError.h"
#include "SerialPortError.h"
#include "TavrinDeviceDetails.h"
#include "Version.h"
#include "usb_ids.h"

#include "SerialLink.h"
#include "SerialProtocol.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Local to this unit so that other units may declare their own "root" category.
Q_LOGGING_CATEGORY(lcRoot, "root")

const char *const EXTRA_PORTS_VARIABLE = "VELMORA_EXTRA_PORTS";
// The detector's line speed; a detector behind a USB-serial bridge needs it.
constexpr int SEARCH_BAUDRATE = 115200;

// The raw reply values of one port, in askDevice's query order; the serial number and the firmware
// are converted only in detailsOf.
struct Replies
{
    QString product_id;
    QString serial_no;
    QString firmware;
};

// Sends the command with the argument "?" and returns the reply's value; parse_reply is called
// only for its checks, and its result is not used.
QString query(SerialLink &link, const QString &command, std::chrono::milliseconds timeout)
{
    const QByteArray framed = frame_command(command, { QStringLiteral("?") });
    // The same limit serves for writing the command and for waiting on the reply.
    const ReplyLine line = link.exchange(framed, { timeout, timeout });
    // Also refuses a reply that is not UTF-8, that holds nothing, or that calls the
    // command invalid in any letter case.
    parse_reply(line, framed);
    return parse_response(line.bytes);
}

// Asks in a fixed order: product id, serial number, firmware. The first query that throws ends the
// asking, and the answers already given are dropped with it.
Replies askDevice(const QString &address, std::chrono::milliseconds timeout)
{
    SerialLink link(address, SEARCH_BAUDRATE);
    try {
        link.open();
    } catch (const SerialPortError &) {
        // The thrown error names the port, and the open error stays nested inside it.
        std::throw_with_nested(
            SerialPortError(QStringLiteral("Could not open the port %1").arg(address)));
    }
    Replies replies;
    replies.product_id = query(link, QStringLiteral("device"), timeout);
    replies.serial_no = query(link, QStringLiteral("serial"), timeout);
    replies.firmware = query(link, QStringLiteral("firmware"), timeout);
    return replies;
}

TavrinDeviceDetails detailsOf(const QString &address, std::chrono::milliseconds timeout)
{
    const Replies replies = askDevice(address, timeout);
    return { address, replies.product_id, reply_integer(replies.serial_no),
        Version::parse(replies.firmware) };
}

// Reads the exception in flight, so it only makes sense inside a catch handler, where askPort
// calls it.
void logFailure(const QString &address)
{
    qCCritical(lcRoot).noquote() << QStringLiteral("Error parsing response from %1.\n").arg(address)
            + ErrorInfo::fromCurrentException().text();
}

bool asksForPhotodetectors(const QList<int> &pid_list)
{
    return std::any_of(PHOTODETECTOR_PIDS.cbegin(), PHOTODETECTOR_PIDS.cend(),
        [&pid_list](int pid) { return pid_list.contains(pid); });
}

// Adds what the device at `address` says of itself, unless it cannot be asked.
void askPort(DeviceMap &devices, const QString &address, std::chrono::milliseconds reply_timeout)
{
    try {
        devices.insert(address, detailsOf(address, reply_timeout));
    } catch (const SerialPortError &) {
        logFailure(address);
    } catch (const InvalidValueError &) {
        logFailure(address);
    }
}

} // namespace

QStringList search_tavrin_usb_ids(const QList<int> &pid_list, const PortLister &lister)
{
    QStringList names;
    for (const SerialPortEntry &entry : lister()) {
        // vid and pid are optional; a port lacking either is never selected, whatever the lists
        // hold.
        if (entry.vid && entry.pid && TAVRIN_VIDS.contains(*entry.vid)
            && pid_list.contains(*entry.pid))
            names << entry.name;
    }
    return names;
}

QString parse_response(const QByteArray &response)
{
    // The decoder records invalid UTF-8 instead of stopping, so hasError is checked after
    // decoding.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(response);
    // The bytes are shown in hex, separated by blanks, since they cannot be shown as text.
    if (decoder.hasError())
        throw InvalidResponseError(QStringLiteral("Response is not valid UTF-8: %1")
                                       .arg(QString::fromLatin1(response.toHex(' '))));
    return parse_response(text);
}

// Example: "<device SIPM A1>" loses its leading '<' and is cut at '>' to "device SIPM A1". The
// value after the first blank is then "SIPM A1".
QString parse_response(const QString &response)
{
    static const QRegularExpression separator(
        QStringLiteral("[:\\s]"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = response.trimmed();
    while (text.startsWith(QLatin1Char('<')))
        text.remove(0, 1);
    // Everything from the first '>' on is dropped, including any text after it.
    if (const qsizetype close = text.indexOf(QLatin1Char('>')); close >= 0)
        text.truncate(close);
    const qsizetype end = text.indexOf(separator);
    const QString value = (end < 0 ? text : text.mid(end + 1)).trimmed();
    // Case-sensitive, and checked before the empty case, so "<device invalid>" reports an invalid
    // command rather than a missing value.
    if (value.contains(QLatin1String("invalid")))
        throw InvalidValueError(QStringLiteral("Invalid command"));
    // A reply of only a command word, such as "<device>", has no separator and so no value.
    if (end < 0 || value.isEmpty())
        throw InvalidValueError(QStringLiteral("The reply holds no value: '%1'").arg(text));
    return value;
}

// Example: " COM7,,COM7 , ttyUSB3" gives "COM7" and "ttyUSB3". Empty pieces and repeats drop out,
// and the first order is kept. An unset variable gives an empty list.
QStringList extra_ports()
{
    QStringList names;
    const QStringList pieces
        = qEnvironmentVariable(EXTRA_PORTS_VARIABLE).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString name = piece.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

DeviceMap find_photonics_devices(const QList<int> &pid_list, const QStringList &connected_addresses,
    const PortLister &lister, std::chrono::milliseconds reply_timeout)
{
    // Listed ports come first in listing order; extra ports not already listed follow.
    QStringList candidates = search_tavrin_usb_ids(pid_list, lister);
    if (asksForPhotodetectors(pid_list)) {
        for (const QString &name : extra_ports()) {
            if (!candidates.contains(name))
                candidates << name;
        }
    }

    DeviceMap devices;
    for (const QString &address : std::as_const(candidates)) {
        // A port the caller already holds is neither opened nor asked.
        if (!connected_addresses.contains(address))
            askPort(devices, address, reply_timeout);
    }
    return devices;
}

DeviceMap find_sipm_at(const QString &address, std::chrono::milliseconds reply_timeout)
{
    DeviceMap devices;
    askPort(devices, address, reply_timeout);
    return devices;
}

DeviceMap find_sipms(const PortLister &lister, std::chrono::milliseconds reply_timeout)
{
    // Photodetector ids bring in the extra ports too, and no port counts as held.
    return find_photonics_devices(PHOTODETECTOR_PIDS, {}, lister, reply_timeout);
}
