/*
 * Keeps devices as a list of address/details pairs that find searches in a linear scan, so
 * insertion order is kept and every lookup walks the list. insert, contains and value all go
 * through find.
 */
#include "DeviceMap.h"

#include <algorithm>

void DeviceMap::insert(const QString &address, const TavrinDeviceDetails &details)
{
    const auto found = find(address);
    if (found == m_entries.cend()) {
        m_entries.append({ address, details });
        return;
    }
    // The const iterator from find is turned into an index so the entry can be changed in place at
    // its old position.
    m_entries[std::distance(m_entries.cbegin(), found)].second = details;
}

bool DeviceMap::contains(const QString &address) const
{
    return find(address) != m_entries.cend();
}

std::optional<TavrinDeviceDetails> DeviceMap::value(const QString &address) const
{
    const auto found = find(address);
    if (found == m_entries.cend())
        return std::nullopt;
    return found->second;
}

QStringList DeviceMap::keys() const
{
    QStringList addresses;
    for (const auto &[address, details] : m_entries)
        addresses << address;
    return addresses;
}

QList<TavrinDeviceDetails> DeviceMap::values() const
{
    QList<TavrinDeviceDetails> all;
    for (const auto &[address, details] : m_entries)
        all << details;
    return all;
}

QList<DeviceMap::Entry>::const_iterator DeviceMap::find(const QString &address) const
{
    // Addresses must match exactly, case included, and the first match wins.
    return std::find_if(m_entries.cbegin(), m_entries.cend(),
        [&address](const Entry &entry) { return entry.first == address; });
}
