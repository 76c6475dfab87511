/*
 * Tests the device search. parse_response reads raw replies, and search_tavrin_usb_ids filters
 * listed ports by USB ids. find_sipms and find_photonics_devices open matching ports, send the
 * three queries and collect details per port. Ports come from PortLister lambdas over fixed lists,
 * and each detector is a VirtualPhotodetector on a pseudo-terminal that records the commands it
 * receives and can be given bad replies or faults. Each case logs to a fresh temporary file opened
 * in init, so failures are counted by the ERROR records the search writes there. Ports in the
 * VELMORA_EXTRA_PORTS environment variable are also searched, and init and cleanup unset it so no
 * case sees another's setting.
 */
#include "InvalidResponseError.h"
#include "InvalidValueError.h"
#include "Log.h"
#include "StrictTest.h"
#include "VirtualPhotodetector.h"
#include "find_devices.h"
#include "usb_ids.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Lets the Fault enum be a QTest data column.
Q_DECLARE_METATYPE(VirtualPhotodetector::Fault)

class TestFindDevices : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parseResponse_data();
    void parseResponse();
    void parseResponseRefuses_data();
    void parseResponseRefuses();

    void nonMatchingPortsAreNeverOpened_data();
    void nonMatchingPortsAreNeverOpened();
    void findsTwoDetectorsInPortOrder();
    void connectedAddressesAreSkipped();
    void failingDeviceIsLoggedAndLeftOut_data();
    void failingDeviceIsLoggedAndLeftOut();
    void portThatCannotBeOpenedIsLeftOut();
    void silentDeviceCostsOneBoundedWait();
    void searchesAtTheDetectorsLineSpeed();

    void extraPortIsAskedLikeAUsbPort();
    void silentExtraPortIsLeftOutWithinTheBoundedWait();
    void extraPortAlreadyListedIsAskedOnce();
    void extraPortsAreNotAskedForOtherProducts();

private:
    QString logText() const;
    int parseErrorRecords() const;

    // Held by pointer so init can make a new directory per case and cleanup can delete it after
    // the log is closed.
    std::unique_ptr<QTemporaryDir> m_logDir;
};

namespace {

// Reply wait passed to the search in most cases, short enough to keep them quick.
constexpr auto kShortTimeout = 300ms;
const QString kExtraPorts = QStringLiteral("VELMORA_EXTRA_PORTS");
// The queries, in the order each searched detector must receive them.
const QStringList kQueries { "<device?>", "<serial?>", "<firmware?>" };

SerialPortEntry photodetectorEntry(const QString &name)
{
    return { name, TAVRIN_VID, PHOTODETECTOR_PID };
}

PortLister listerOf(const QList<SerialPortEntry> &ports)
{
    // The list is copied into the lambda, so the lister stays valid after the caller's list is
    // gone.
    return [ports] { return ports; };
}

std::unique_ptr<VirtualPhotodetector> makeDetector(
    qint64 serialNumber = 1042, const QString &firmware = "1.2.0")
{
    VirtualPhotodetector::Identity identity;
    identity.serialNumber = serialNumber;
    identity.firmware = firmware;
    auto detector = std::make_unique<VirtualPhotodetector>(identity);
    // Without a pseudo-terminal no case can run, so this ends the program.
    if (!detector->isValid())
        qFatal("no pseudo-terminal for the virtual photodetector");
    return detector;
}

TavrinDeviceDetails expectedDetails(
    const VirtualPhotodetector &detector, qint64 serialNumber, const QString &firmware)
{
    // SIPM-A1 is the product id every detector here reports, since no case sets another <device?>
    // reply.
    return { detector.portName(), QStringLiteral("SIPM-A1"), serialNumber,
        Version::parse(firmware) };
}

} // namespace

void TestFindDevices::init()
{
    StrictTest::init();
    m_logDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_logDir->isValid());
    // Debug stays off; only ERROR records are counted.
    QVERIFY(Log::open(m_logDir->filePath("test.log"), false));
    // The variable may be set in the environment the tests run in; clearing it means only cases
    // that set it see extra ports.
    qunsetenv(qPrintable(kExtraPorts));
}

void TestFindDevices::cleanup()
{
    Log::close();
    qunsetenv(qPrintable(kExtraPorts));
    // Reset last, after Log::close, so the directory holding the open log is not removed first.
    m_logDir.reset();
}

QString TestFindDevices::logText() const
{
    QFile file(m_logDir->filePath("test.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

int TestFindDevices::parseErrorRecords() const
{
    // The cases assert this count to show each failing port is reported exactly once and healthy
    // ports not at all.
    return logText().count(QStringLiteral(" - root - ERROR - Error parsing response from "));
}

void TestFindDevices::parseResponse_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("value");

    // The value is everything after the first blank or colon following the command word, up to the
    // closing bracket: "<a:b c 7>" gives "b c 7".
    QTest::newRow("word and value") << QByteArray("<serial 1042>") << "1042";
    QTest::newRow("colon separator") << QByteArray("<serial:1042>") << "1042";
    QTest::newRow("version") << QByteArray("<firmware 1.2.0>") << "1.2.0";
    QTest::newRow("line ending and padding") << QByteArray("  <device SIPM-A1>\r\n") << "SIPM-A1";
    QTest::newRow("everything after the command word") << QByteArray("<a:b c 7>") << "b c 7";
    QTest::newRow("product id with a blank") << QByteArray("<device SIPM A1>") << "SIPM A1";
    QTest::newRow("product id with a colon") << QByteArray("<device SIPM:A1>") << "SIPM:A1";
    // Text after the closing bracket is ignored.
    QTest::newRow("text after the closing bracket") << QByteArray("<device X1> junk") << "X1";
    QTest::newRow("no brackets") << QByteArray("serial 99") << "99";
    // "invalid" in the command word is allowed; only in the value does it refuse, and only in
    // lower case.
    QTest::newRow("invalid only in the command word") << QByteArray("<invalid 12>") << "12";
    QTest::newRow("upper-case Invalid is a value") << QByteArray("<Invalid Command>") << "Command";
    QTest::newRow("non-ASCII UTF-8") << QByteArray("<name \xc3\xa9t\xc3\xa9>") << "\u00e9t\u00e9";
}

void TestFindDevices::parseResponse()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, value);
    // The byte and text overloads must give the same value.
    QCOMPARE(parse_response(response), value);
    QCOMPARE(parse_response(QString::fromUtf8(response)), value);
}

void TestFindDevices::parseResponseRefuses_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("badEncoding");
    QTest::addColumn<QString>("message");

    const QString invalid = QStringLiteral("Invalid command");
    // Any lower-case "invalid" in the value refuses, even inside a longer word such as
    // notinvalidated.
    QTest::newRow("invalid in the value") << QByteArray("<serial invalid>") << false << invalid;
    QTest::newRow("invalid inside the value")
        << QByteArray("<error:notinvalidated>") << false << invalid;
    QTest::newRow("bare invalid") << QByteArray("<invalid>") << false << invalid;
    // Bytes that are not UTF-8 raise InvalidResponseError instead of InvalidValueError, so these
    // rows carry no message to compare.
    QTest::newRow("undecodable bytes") << QByteArray("<serial \xff\xfe>") << true << QString();
    QTest::newRow("truncated sequence") << QByteArray("<serial 12\xc3>") << true << QString();
    // A value needs a command word before it, and a command word needs a value that is not blank.
    QTest::newRow("value without a command word")
        << QByteArray("<1042>") << false << "The reply holds no value: '1042'";
    QTest::newRow("command word without a value")
        << QByteArray("<device: >") << false << "The reply holds no value: 'device: '";
    QTest::newRow("empty reply") << QByteArray() << false << "The reply holds no value: ''";
}

void TestFindDevices::parseResponseRefuses()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, badEncoding);
    QFETCH(QString, message);
    if (badEncoding) {
        QVERIFY_THROWS_EXCEPTION(InvalidResponseError, parse_response(response));
        return;
    }
    try {
        // Only InvalidValueError is caught; any other exception escapes and fails the row.
        parse_response(response);
        QFAIL("no error for a reply without a value of its own");
    } catch (const InvalidValueError &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestFindDevices::nonMatchingPortsAreNeverOpened_data()
{
    // Optional because a listed port may carry no USB ids at all.
    QTest::addColumn<std::optional<int>>("vid");
    QTest::addColumn<std::optional<int>>("pid");

    QTest::newRow("maker's vendor, other product")
        << std::optional(TAVRIN_VID) << std::optional(0x00E2);
    QTest::newRow("other vendor, photodetector product")
        << std::optional(0x0403) << std::optional(PHOTODETECTOR_PID);
    QTest::newRow("no USB ids") << std::optional<int>() << std::optional<int>();
    // A vendor id alone never matches; both ids must fit.
    QTest::newRow("vendor id only") << std::optional(TAVRIN_VID) << std::optional<int>();
}

void TestFindDevices::nonMatchingPortsAreNeverOpened()
{
    QFETCH(std::optional<int>, vid);
    QFETCH(std::optional<int>, pid);
    const auto detector = makeDetector();

    const DeviceMap found
        = find_sipms(listerOf({ { detector->portName(), vid, pid } }), kShortTimeout);

    QVERIFY(found.isEmpty());
    // The id filter alone also lists none of these ports.
    QVERIFY(
        search_tavrin_usb_ids(PHOTODETECTOR_PIDS, listerOf({ { detector->portName(), vid, pid } }))
            .isEmpty());
    // A short pause lets any command the search did send reach the detector before the count.
    QTest::qWait(50);
    QCOMPARE(detector->commandsReceived(), QStringList());
    QCOMPARE(parseErrorRecords(), 0);
}

void TestFindDevices::findsTwoDetectorsInPortOrder()
{
    const auto first = makeDetector(2001, "1.2.0");
    const auto second = makeDetector(1002, "2.0.1b1");
    const auto other = makeDetector();
    const PortLister lister = listerOf({ photodetectorEntry(first->portName()),
        { other->portName(), TAVRIN_VID, 0x0042 }, photodetectorEntry(second->portName()) });

    // Only ports with the photodetector product id are kept, in the lister's order; the 0x0042
    // port is left out.
    QCOMPARE(search_tavrin_usb_ids(PHOTODETECTOR_PIDS, lister),
        QStringList({ first->portName(), second->portName() }));

    const DeviceMap found = find_sipms(lister, kShortTimeout);

    QCOMPARE(found.keys(), QStringList({ first->portName(), second->portName() }));
    // Each detector is reported with its own serial and firmware; 2.0.1b1 is read as a beta
    // version.
    QCOMPARE(found.value(first->portName()), expectedDetails(*first, 2001, "1.2.0"));
    QCOMPARE(found.value(second->portName()), expectedDetails(*second, 1002, "2.0.1b1"));
    // Each found detector got the three queries once, in order, and the other product none.
    QCOMPARE(first->commandsReceived(), kQueries);
    QCOMPARE(second->commandsReceived(), kQueries);
    QCOMPARE(other->commandsReceived(), QStringList());
    QCOMPARE(parseErrorRecords(), 0);
}

void TestFindDevices::connectedAddressesAreSkipped()
{
    const auto connected = makeDetector(1);
    const auto free = makeDetector(2);
    const PortLister lister = listerOf(
        { photodetectorEntry(connected->portName()), photodetectorEntry(free->portName()) });

    // The second argument names ports already in use; they are not even queried.
    const DeviceMap found = find_photonics_devices(
        PHOTODETECTOR_PIDS, { connected->portName() }, lister, kShortTimeout);

    QCOMPARE(found.keys(), QStringList({ free->portName() }));
    QCOMPARE(connected->commandsReceived(), QStringList());
}

void TestFindDevices::failingDeviceIsLoggedAndLeftOut_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<VirtualPhotodetector::Fault>("fault");

    const auto none = VirtualPhotodetector::Fault::None;
    // Each row spoils one reply of the bad detector or sets a fault on it; the good detector must
    // still be found.
    QTest::newRow("serial number not a number") << "serial?"
                                                << "<serial abc>" << none;
    // Twenty digits exceed a 64-bit integer, so reading the serial number fails.
    QTest::newRow("serial number beyond 64 bits") << "serial?"
                                                  << "<serial 99999999999999999999>" << none;
    QTest::newRow("firmware not a version") << "firmware?"
                                            << "<firmware x.y>" << none;
    // A reply carrying another query's command word is refused.
    QTest::newRow("product id answered with another query's word") << "device?"
                                                                   << "<serial 1042>" << none;
    QTest::newRow("product id says invalid") << "device?"
                                             << "<device invalid>" << none;
    QTest::newRow("invalid command reply")
        << QString() << QString() << VirtualPhotodetector::Fault::InvalidCommand;
    QTest::newRow("product id query called invalid, capitalised") << "device?"
                                                                  << "<Invalid Command>" << none;
    QTest::newRow("undecodable reply")
        << QString() << QString() << VirtualPhotodetector::Fault::InvalidUtf8;
    QTest::newRow("garbage reply")
        << QString() << QString() << VirtualPhotodetector::Fault::Garbage;
}

void TestFindDevices::failingDeviceIsLoggedAndLeftOut()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(VirtualPhotodetector::Fault, fault);
    const auto bad = makeDetector(1);
    const auto good = makeDetector(2);
    if (!command.isEmpty())
        bad->setReply(command, reply);
    // Set even when it is None, so every row states the fault explicitly.
    bad->setFault(fault);

    const DeviceMap found = find_sipms(
        listerOf({ photodetectorEntry(bad->portName()), photodetectorEntry(good->portName()) }),
        kShortTimeout);

    QCOMPARE(found.keys(), QStringList({ good->portName() }));
    // One ERROR record for the bad port, naming it, with an "Error: " line in the detail below it.
    QCOMPARE(parseErrorRecords(), 1);
    const QString log = logText();
    QVERIFY2(log.contains(QStringLiteral(" - root - ERROR - Error parsing response from %1.\n")
                              .arg(bad->portName())),
        qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Error: ")), qPrintable(log));
}

void TestFindDevices::portThatCannotBeOpenedIsLeftOut()
{
    // A path in the log directory that does not exist, so opening it as a port fails.
    const QString missing = m_logDir->filePath("no-such-port");
    const auto good = makeDetector();

    const DeviceMap found = find_sipms(
        listerOf({ photodetectorEntry(missing), photodetectorEntry(good->portName()) }),
        kShortTimeout);

    QCOMPARE(found.keys(), QStringList({ good->portName() }));
    QVERIFY(logText().contains(
        QStringLiteral(" - root - ERROR - Error parsing response from %1.\n").arg(missing)));
    // A port that cannot be opened is reported like a bad reply, with the open error in the trace.
    QVERIFY(logText().contains(
        QStringLiteral("SerialPortError: Could not open the port %1\n").arg(missing)));
    QCOMPARE(parseErrorRecords(), 1);
}

void TestFindDevices::silentDeviceCostsOneBoundedWait()
{
    const auto silent = makeDetector();
    silent->setFault(VirtualPhotodetector::Fault::Silent);

    QElapsedTimer clock;
    clock.start();
    // A 400 ms wait here; the checks below bound the time between 350 ms and 4.5 s.
    const DeviceMap found = find_sipms(listerOf({ photodetectorEntry(silent->portName()) }), 400ms);
    const qint64 elapsed = clock.elapsed();

    QVERIFY(found.isEmpty());
    QCOMPARE(parseErrorRecords(), 1);
    // The search gives up on the first query, after its own wait, not the 5 s default.
    QCOMPARE(silent->commandsReceived(), QStringList({ "<device?>" }));
    // Lower bound shows the wait was really spent; the upper bound stays under the longer default
    // wait.
    QVERIFY2(elapsed >= 350, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 4500, qPrintable(QString::number(elapsed)));
}

void TestFindDevices::searchesAtTheDetectorsLineSpeed()
{
    const auto detector = makeDetector();
    // The pseudo-terminal starts at another speed, so reading 115200 afterwards shows the search
    // set it.
    QVERIFY(detector->lineSpeed() != 115200);

    const DeviceMap found
        = find_sipms(listerOf({ photodetectorEntry(detector->portName()) }), kShortTimeout);

    QCOMPARE(found.size(), 1);
    QCOMPARE(detector->lineSpeed(), 115200);
}

void TestFindDevices::extraPortIsAskedLikeAUsbPort()
{
    const auto detector = makeDetector(77, "3.0");
    // Blanks and empty items around the commas are dropped, leaving one port.
    qputenv(qPrintable(kExtraPorts), QStringLiteral(" , %1 ,").arg(detector->portName()).toUtf8());

    QCOMPARE(extra_ports(), QStringList({ detector->portName() }));
    // The lister gives no ports, so the detector can only be found through the environment
    // variable.
    const DeviceMap found = find_sipms(listerOf({}), kShortTimeout);

    QCOMPARE(found.keys(), QStringList({ detector->portName() }));
    QCOMPARE(found.value(detector->portName()), expectedDetails(*detector, 77, "3.0"));
}

void TestFindDevices::silentExtraPortIsLeftOutWithinTheBoundedWait()
{
    const auto silent = makeDetector();
    silent->setFault(VirtualPhotodetector::Fault::Silent);
    const auto usb = makeDetector(5);
    qputenv(qPrintable(kExtraPorts), silent->portName().toUtf8());

    QElapsedTimer clock;
    clock.start();
    // The silent extra port costs one bounded wait, and the USB port is still found.
    const DeviceMap found = find_sipms(listerOf({ photodetectorEntry(usb->portName()) }), 400ms);

    QVERIFY2(clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(found.keys(), QStringList({ usb->portName() }));
    QVERIFY(logText().contains(
        QStringLiteral("Error parsing response from %1.\n").arg(silent->portName())));
    QCOMPARE(parseErrorRecords(), 1);
}

void TestFindDevices::extraPortAlreadyListedIsAskedOnce()
{
    const auto detector = makeDetector();
    qputenv(qPrintable(kExtraPorts), detector->portName().toUtf8());

    const DeviceMap found
        = find_sipms(listerOf({ photodetectorEntry(detector->portName()) }), kShortTimeout);

    QCOMPARE(found.size(), 1);
    // Listed both by the lister and by the variable, the port is queried once: each query appears
    // once.
    QCOMPARE(detector->commandsReceived(), kQueries);
}

void TestFindDevices::extraPortsAreNotAskedForOtherProducts()
{
    const auto detector = makeDetector();
    qputenv(qPrintable(kExtraPorts), detector->portName().toUtf8());

    // Extra ports are only asked during a photodetector search; a search for product 0x0042 leaves
    // them alone.
    const DeviceMap found = find_photonics_devices({ 0x0042 }, {}, listerOf({}), kShortTimeout);

    QVERIFY(found.isEmpty());
    QTest::qWait(50);
    QCOMPARE(detector->commandsReceived(), QStringList());
}

QTEST_GUILESS_MAIN(TestFindDevices)
#include "tst_finddevices.moc"
