/*
 * Holds a found device's fields and lays them out as ordered name/value pairs. The variantOf
 * overloads turn each optional into a QVariant that is null when the optional is empty.
 */
#include "TavrinDeviceDetails.h"

namespace {

QVariant variantOf(const std::optional<Version> &version)
{
    // A version is stored as its normalised text from toString, so a parsed "v1.2.0" appears as
    // "1.2.0".
    return version ? QVariant(version->toString()) : QVariant();
}

QVariant variantOf(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant variantOf(const std::optional<UsbId> &id)
{
    if (!id)
        return {};
    // The active alternative decides the QVariant's type: an integer id stays an int and a text id
    // stays a QString.
    return std::visit([](const auto &value) { return QVariant::fromValue(value); }, *id);
}

} // namespace

TavrinDeviceDetails::TavrinDeviceDetails(QString address, QString product_id, qint64 serial_no,
    std::optional<Version> firmware, std::optional<Version> electronics, std::optional<int> port,
    std::optional<UsbId> vid, std::optional<UsbId> pid)
    : m_address(std::move(address))
    , m_product_id(std::move(product_id))
    , m_serial_no(serial_no)
    , m_firmware(std::move(firmware))
    , m_electronics(std::move(electronics))
    , m_port(port)
    , m_vid(std::move(vid))
    , m_pid(std::move(pid))
{ }

QList<std::pair<QString, QVariant>> TavrinDeviceDetails::asDict() const
{
    // Callers receive the pairs in exactly this order; address, product_id and serial_no are
    // always non-null.
    return {
        { QStringLiteral("address"), m_address },
        { QStringLiteral("product_id"), m_product_id },
        { QStringLiteral("serial_no"), m_serial_no },
        { QStringLiteral("firmware"), variantOf(m_firmware) },
        { QStringLiteral("electronics"), variantOf(m_electronics) },
        { QStringLiteral("port"), variantOf(m_port) },
        { QStringLiteral("vid"), variantOf(m_vid) },
        { QStringLiteral("pid"), variantOf(m_pid) },
    };
}
