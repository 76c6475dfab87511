/*
 * Checks what PortSource lists with and without simulation: simulating, its lister gives the
 * system ports plus the simulator's terminal, tagged TAVRIN_VID and PHOTODETECTOR_PID, which
 * find_sipms then identifies from the simulator's identity replies.
 */
#include "StrictTest.h"
#include "VirtualPhotodetector.h"
#include "find_devices.h"
#include "usb_ids.h"
#include "util/PortSource.h"

#include <QTest>

class TestPortSource : public StrictTest
{
    Q_OBJECT

private slots:
    void simulatedDetectorIsFoundOverItsTerminal();
    void withoutSimulationOnlySystemPortsAreListed();
};

namespace {

// Ports are compared by name only, since the other fields of system ports depend on the machine.
QStringList namesOf(const QList<SerialPortEntry> &ports)
{
    QStringList names;
    for (const SerialPortEntry &port : ports)
        names << port.name;
    return names;
}

} // namespace

void TestPortSource::simulatedDetectorIsFoundOverItsTerminal()
{
    const PortSource source(true);
    QVERIFY(source.isSimulating());
    VirtualPhotodetector &simulator = *source.simulator();
    const QString port = simulator.portName();

    const QList<SerialPortEntry> listed = source.lister()();
    // The simulator's terminal is listed last, after every system port.
    QCOMPARE(namesOf(listed), namesOf(system_ports()) << port);
    QCOMPARE(listed.last().vid, std::optional(TAVRIN_VID));
    QCOMPARE(listed.last().pid, std::optional(PHOTODETECTOR_PID));

    // A console left measuring against the simulator for hours must not collect
    // every command; the history is there for tests that switch it on.
    QVERIFY(find_sipms(source.lister()).contains(port));
    // Command history is off by default, so the first search leaves it empty.
    QCOMPARE(simulator.commandsReceived(), QStringList());
    simulator.setKeepingHistory(true);
    const DeviceMap found = find_sipms(source.lister());

    QVERIFY(found.contains(port));
    const TavrinDeviceDetails expected(port, VirtualPhotodetector::Identity().productId,
        VirtualPhotodetector::Identity().serialNumber,
        Version::parse(VirtualPhotodetector::Identity().firmware));
    QCOMPARE(found.value(port), expected);
    // Identification sends exactly these three queries, in this order.
    QCOMPARE(
        simulator.commandsReceived(), QStringList({ "<device?>", "<serial?>", "<firmware?>" }));
}

void TestPortSource::withoutSimulationOnlySystemPortsAreListed()
{
    const PortSource source(false);

    QVERIFY(!source.isSimulating());
    QVERIFY(source.simulator() == nullptr);
    // Without simulation the list is exactly the system ports.
    QCOMPARE(namesOf(source.lister()()), namesOf(system_ports()));
}

QTEST_GUILESS_MAIN(TestPortSource)
#include "tst_portsource.moc"
