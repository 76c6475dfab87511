#pragma once

#include "Version.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <variant>

// A USB id as a device or the port listing gives it: an integer, or hexadecimal text.
using UsbId = std::variant<int, QString>;

// One found device. Immutable: every field is set at construction.
class TavrinDeviceDetails
{
public:
    // An empty record, so that details can live in containers and QVariant.
    TavrinDeviceDetails() = default;
    TavrinDeviceDetails(QString address, QString product_id, qint64 serial_no,
        std::optional<Version> firmware = std::nullopt,
        std::optional<Version> electronics = std::nullopt, std::optional<int> port = std::nullopt,
        std::optional<UsbId> vid = std::nullopt, std::optional<UsbId> pid = std::nullopt);

    QString address() const { return m_address; }
    QString product_id() const { return m_product_id; }
    qint64 serial_no() const { return m_serial_no; }
    std::optional<Version> firmware() const { return m_firmware; }
    std::optional<Version> electronics() const { return m_electronics; }
    std::optional<int> port() const { return m_port; }
    std::optional<UsbId> vid() const { return m_vid; }
    std::optional<UsbId> pid() const { return m_pid; }

    // The fields as name/value pairs in field order. A field without a value is a
    // null QVariant; versions appear as their normalised text.
    QList<std::pair<QString, QVariant>> asDict() const;

    bool operator==(const TavrinDeviceDetails &other) const = default;

private:
    QString m_address;
    QString m_product_id;
    qint64 m_serial_no = 0;
    std::optional<Version> m_firmware;
    std::optional<Version> m_electronics;
    std::optional<int> m_port;
    std::optional<UsbId> m_vid;
    std::optional<UsbId> m_pid;
};

Q_DECLARE_METATYPE(TavrinDeviceDetails)
