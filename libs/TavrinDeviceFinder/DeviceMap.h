#pragma once

#include "TavrinDeviceDetails.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Found devices by port name, in the order in which they were found (a QMap would
// sort the names instead).
class DeviceMap
{
public:
    using Entry = std::pair<QString, TavrinDeviceDetails>;

    // Replaces the entry of an address already present, keeping its place.
    void insert(const QString &address, const TavrinDeviceDetails &details);

    bool contains(const QString &address) const;
    std::optional<TavrinDeviceDetails> value(const QString &address) const;
    QStringList keys() const;
    QList<TavrinDeviceDetails> values() const;

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }

    bool operator==(const DeviceMap &other) const = default;

private:
    QList<Entry>::const_iterator find(const QString &address) const;

    QList<Entry> m_entries;
};
