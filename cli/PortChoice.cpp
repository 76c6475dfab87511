/*
 * Picks the port for a device command. A port given on the command line is used without any
 * search; otherwise find_sipms must report exactly one photodetector.
 */
#include "PortChoice.h"

#include "DeviceConnectionError.h"
#include "UsageError.h"
#include "find_devices.h"

QString choose_port(const std::optional<QString> &port, const PortLister &lister)
{
    if (port)
        return *port;
    // Only the ports, the keys of the search result, are needed.
    const QStringList found = find_sipms(lister).keys();
    if (found.isEmpty())
        throw DeviceConnectionError(
            QStringLiteral("No photodetector found; connect one, or name its port with --port. "
                           "To try the tool without one, add --simulate (velmora-cli --simulate "
                           "read --count 10)."));
    // With two found at a and b, the message reads "Found 2 photodetectors (a, b); choose one with
    // --port."
    if (found.size() > 1)
        throw UsageError(QStringLiteral("Found %1 photodetectors (%2); choose one with --port.")
                             .arg(found.size())
                             .arg(found.join(QStringLiteral(", "))));
    return found.first();
}
