/*
 * Port names are kept in a shared block guarded by a mutex. lister returns a function that holds
 * its own reference to that block and builds the list under the lock on each call.
 */
#include "ListedPorts.h"

#include "usb_ids.h"

ListedPorts::ListedPorts(const QStringList &names)
{
    set(names);
}

void ListedPorts::set(const QStringList &names)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->names = names;
}

PortLister ListedPorts::lister() const
{
    return [shared = m_shared] {
        const std::lock_guard lock(shared->mutex);
        QList<SerialPortEntry> ports;
        for (const QString &name : std::as_const(shared->names))
            ports.append({ name, TAVRIN_VID, PHOTODETECTOR_PID });
        return ports;
    };
}
