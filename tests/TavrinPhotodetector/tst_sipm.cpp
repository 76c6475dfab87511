/*
 * Tests the SiPM driver against VirtualPhotodetector, a simulated device on a serial port that
 * records what it receives and can be given replies, delays, faults or an endless line. init makes
 * a fresh device and a SiPM on its port with 0.3 s time-outs, and a LogCapture so that the
 * driver's ERROR records can be counted. The tests cover the bytes of each command, reply parsing
 * and range checks, the kind and message of each failure, the 30 s read time-out used only while
 * zeroing, and connected mode, where the port stays open, against per-exchange opening. They also
 * cover recovery after late replies, bounded memory under an endless line, and calls from several
 * threads.
 */
#include "LogCapture.h"
#include "ResidentMemory.h"
#include "StrictTest.h"

#include "CommandError.h"
#include "DeviceConnectionError.h"
#include "ErrorInfo.h"
#include "InvalidResponseError.h"
#include "SerialPortError.h"
#include "SettingRefusedError.h"
#include "SiPM.h"
#include "TavrinDeviceDetails.h"
#include "VirtualPhotodetector.h"
#include "find_devices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set when built with AddressSanitizer or ThreadSanitizer, whether the compiler reports it by
// macro or through __has_feature.
#define VELMORA_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifdef VELMORA_SANITIZED_ALLOCATOR
// The sanitizer runtimes' own count of the bytes allocated and not yet freed; gcc
// ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace std::chrono_literals;

using Operation = std::function<void(SiPM &)>;
using Query = std::function<QVariant(SiPM &)>;
using Setup = std::function<void(VirtualPhotodetector &)>;
using Scenario = std::function<void(SiPM &, VirtualPhotodetector &)>;

namespace {

// Used for both read and write time-outs so that silent-device cases end quickly.
constexpr double kShortTimeout = 0.3;
// The logger whose ERROR records the tests count.
const QString kLogger = QStringLiteral("TavrinPhotodetector._silicon_photomultiplier");
// A device path that is expected not to exist.
const QString kMissingPort = QStringLiteral("/dev/velmora-no-such-port");

// Bytes the process holds. A sanitizer's allocator keeps freed memory aside for a
// while, so the resident size would count what is long released; it knows the bytes
// still allocated.
qint64 heldBytes()
{
#ifdef VELMORA_SANITIZED_ALLOCATOR
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return ResidentMemory::bytes();
#endif
}

// Turns any exception into an ErrorInfo. An empty ErrorInfo means the call returned normally.
template <typename Call> ErrorInfo failureOf(Call &&call)
{
    try {
        call();
    } catch (...) {
        return ErrorInfo::fromCurrentException();
    }
    return {};
}

// How many descriptors of this process refer to the terminal at path.
int openDescriptors(const QString &path)
{
    int count = 0;
    // On Linux each entry is a link to what the descriptor has open, so counting links to the
    // port's path counts this process's handles on it.
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.symLinkTarget() == path)
            ++count;
    }
    return count;
}

QString connectionMessage(const QString &port)
{
    return QStringLiteral("Error communicating with silicon photomultiplier at ") + port;
}

} // namespace

class TestSiPM : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandBytes_data();
    void commandBytes();
    void replyValues_data();
    void replyValues();
    void rejectedAndMalformedReplies_data();
    void rejectedAndMalformedReplies();
    void settingAnsweredWithAnotherValue_data();
    void settingAnsweredWithAnotherValue();
    void settingAnswersTakenAsDone_data();
    void settingAnswersTakenAsDone();
    void identityReadAsTheSearchReadsIt_data();
    void identityReadAsTheSearchReadsIt();
    void silentDeviceCostsOneReadTimeout();
    void silentDeviceAtDefaultTimeouts();
    void unpluggedDevice_data();
    void unpluggedDevice();
    void missingPortFailsOnlyWhenUsed();
    void constructionNeedsAPort();
    void zeroAllowsThirtySeconds_data();
    void zeroAllowsThirtySeconds();
    void readTimeoutIsThirtySecondsOnlyWhileZeroing();
    void connectedModeHoldsThePort();
    void lateRepliesNeverAnswerAnotherCommand_data();
    void lateRepliesNeverAnswerAnotherCommand();
    void zeroAnsweredWithAnotherWord();
    void endlessLineKeepsMemoryBounded();
    void connectedInAPoolThreadAndCalledFromOthers();
    void textForm();
    void debugForm_data();
    void debugForm();
    void failuresAreLogged_data();
    void failuresAreLogged();
    void twoThreadsNeverMixBytes_data();
    void twoThreadsNeverMixBytes();

private:
    // Keeps the driver's ERROR records out of the test output.
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<VirtualPhotodetector> m_device;
    std::unique_ptr<SiPM> m_sipm;
};

void TestSiPM::init()
{
    StrictTest::init();
    // The capture exists before the driver, so records from its first use are caught.
    m_log = std::make_unique<LogCapture>();
    m_device = std::make_unique<VirtualPhotodetector>();
    QVERIFY(m_device->isValid());
    // Zeroing takes 50 ms unless a test says otherwise, keeping tests that call zero quick.
    m_device->setZeroDuration(50ms);
    // Arguments: port, baud rate, read time-out and write time-out in seconds.
    m_sipm = std::make_unique<SiPM>(m_device->portName(), 115200, kShortTimeout, kShortTimeout);
}

void TestSiPM::cleanup()
{
    // The driver goes first so it lets go of the port before the device goes, and the log capture
    // goes last so that records made while tearing down are still captured.
    m_sipm.reset();
    m_device.reset();
    m_log.reset();
}

void TestSiPM::commandBytes_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("bytes");

    // Each command is its word in angle brackets. Setters add a space and the value.
    QTest::newRow("read_count") << Operation([](SiPM &s) { s.read_count(); })
                                << QByteArray("<read>");
    QTest::newRow("temperature") << Operation([](SiPM &s) { s.temperature(); })
                                 << QByteArray("<temp?>");
    QTest::newRow("product_id") << Operation([](SiPM &s) { s.product_id(); })
                                << QByteArray("<device?>");
    QTest::newRow("serial_number")
        << Operation([](SiPM &s) { s.serial_number(); }) << QByteArray("<serial?>");
    QTest::newRow("firmware") << Operation([](SiPM &s) { s.firmware(); })
                              << QByteArray("<firmware?>");
    QTest::newRow("precision") << Operation([](SiPM &s) { s.precision(); })
                               << QByteArray("<precision?>");
    QTest::newRow("setPrecision") << Operation([](SiPM &s) { s.setPrecision(2); })
                                  << QByteArray("<precision 2>");
    QTest::newRow("temp_compensation")
        << Operation([](SiPM &s) { s.temp_compensation(); }) << QByteArray("<tcomp?>");
    QTest::newRow("setTempCompensation off")
        << Operation([](SiPM &s) { s.setTempCompensation(false); }) << QByteArray("<tcomp 0>");
    QTest::newRow("setTempCompensation on")
        << Operation([](SiPM &s) { s.setTempCompensation(true); }) << QByteArray("<tcomp 1>");
    QTest::newRow("baseline") << Operation([](SiPM &s) { s.baseline(); })
                              << QByteArray("<baseline?>");
    QTest::newRow("setBaseline negative")
        << Operation([](SiPM &s) { s.setBaseline(-150); }) << QByteArray("<baseline -150>");
    QTest::newRow("zero") << Operation([](SiPM &s) { s.zero(); }) << QByteArray("<zero>");
}

void TestSiPM::commandBytes()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, bytes);

    operation(*m_sipm);
    // The comparison is exact, so no line end or other byte may follow the command.
    QCOMPARE(m_device->bytesReceived(), bytes);
}

void TestSiPM::replyValues_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QVariant>("expected");

    const Query count = [](SiPM &s) { return QVariant(s.read_count()); };
    // A reply line ends with CR LF.
    QTest::newRow("count followed by CR LF")
        << "read" << QByteArray("<read 987>\r\n") << count << QVariant(987);
    QTest::newRow("count with a plus sign")
        << "read" << QByteArray("<read +7>\r\n") << count << QVariant(7);
    // Extra brackets and the blanks around them are stripped.
    QTest::newRow("brackets and blanks around the reply")
        << "read" << QByteArray("  <<read 12>>  \r\n") << count << QVariant(12);
    // An unknown reply word is accepted, whereas another known command's word is refused in
    // rejectedAndMalformedReplies.
    QTest::newRow("reply word the protocol does not name is accepted")
        << "read" << QByteArray("<cnt 5>\r\n") << count << QVariant(5);
    QTest::newRow("reply word in capitals")
        << "read" << QByteArray("<READ 6>\r\n") << count << QVariant(6);
    // 16777215 is max_count; both it and its negation are in range.
    QTest::newRow("largest count")
        << "read" << QByteArray("<read 16777215>\r\n") << count << QVariant(16777215);
    QTest::newRow("smallest count")
        << "read" << QByteArray("<read -16777215>\r\n") << count << QVariant(-16777215);
    // Without a line feed, the line is taken when the read time-out ends.
    QTest::newRow("line without line feed, taken at the time-out")
        << "read" << QByteArray("<read 55>") << count << QVariant(55);
    // Any nonzero compensation value reads as on.
    QTest::newRow("tcomp 2 reads as on")
        << "tcomp?" << QByteArray("<tcomp 2>\r\n")
        << Query([](SiPM &s) { return QVariant(s.temp_compensation() != 0); }) << QVariant(true);
    QTest::newRow("temperature with an exponent")
        << "temp?" << QByteArray("<temp 2.5e1>\r\n")
        << Query([](SiPM &s) { return QVariant(s.temperature()); }) << QVariant(25.0);
    QTest::newRow("negative baseline")
        << "baseline?" << QByteArray("<baseline -150>\r\n")
        << Query([](SiPM &s) { return QVariant(s.baseline()); }) << QVariant(-150);
    // The baseline takes the first value and ignores the rest, while the serial number with more
    // words is refused.
    QTest::newRow("values after the first are ignored")
        << "baseline?" << QByteArray("<baseline 77 x y>\r\n")
        << Query([](SiPM &s) { return QVariant(s.baseline()); }) << QVariant(77);
    QTest::newRow("serial number after a colon")
        << "serial?" << QByteArray("<serial:77>\r\n")
        << Query([](SiPM &s) { return QVariant(s.serial_number()); }) << QVariant(qint64(77));
    QTest::newRow("product id as text")
        << "device?" << QByteArray("<device SIPM-B2>\r\n")
        << Query([](SiPM &s) { return QVariant(s.product_id()); }) << QVariant("SIPM-B2");
    // Version turns "v1.3.0-rc1" into "1.3.0rc1".
    QTest::newRow("firmware as a version")
        << "firmware?" << QByteArray("<firmware v1.3.0-rc1>\r\n")
        << Query([](SiPM &s) { return QVariant(s.firmware().toString()); }) << QVariant("1.3.0rc1");
    QTest::newRow("zero gives the new baseline")
        << "zero" << QByteArray("<zero -42>\r\n")
        << Query([](SiPM &s) { return QVariant(s.zero()); }) << QVariant(-42);
}

void TestSiPM::replyValues()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, reply);
    QFETCH(Query, query);
    QFETCH(QVariant, expected);

    // The reply bytes are sent exactly as listed, including any line end or the lack of one.
    m_device->setRawReply(command, reply);
    QCOMPARE(query(*m_sipm), expected);
}

void TestSiPM::rejectedAndMalformedReplies_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    const auto reply = [](const char *command, const char *text) {
        return Setup([=](VirtualPhotodetector &d) { d.setReply(command, text); });
    };
    const auto fault = [](VirtualPhotodetector::Fault fault) {
        return Setup([=](VirtualPhotodetector &d) { d.setFault(fault); });
    };
    const Operation count = [](SiPM &s) { s.read_count(); };

    QTest::newRow("invalid command in changing letter case")
        << fault(VirtualPhotodetector::Fault::InvalidCommand)
        << Operation([](SiPM &s) { s.setBaseline(-150); }) << "CommandError"
        << "Invalid command: command = <baseline -150>";
    QTest::newRow("invalid command in capitals")
        << reply("read", "<INVALID COMMAND>") << count << "CommandError"
        << "Invalid command: command = <read>";
    // A null message means only the kind is checked.
    QTest::newRow("query answered without a value")
        << reply("baseline?", "<baseline>") << Operation([](SiPM &s) { s.baseline(); })
        << "InvalidValueError" << QString();
    QTest::newRow("count that is not an integer")
        << reply("read", "<read 12.5>") << count << "InvalidValueError" << QString();
    QTest::newRow("count with an exponent")
        << reply("read", "<read 1e3>") << count << "InvalidValueError" << QString();
    QTest::newRow("count of twenty digits") << reply("read", "<read 12345678901234567890>") << count
                                            << "InvalidValueError" << QString();
    // 16777216 is one past max_count.
    QTest::newRow("count just above the detector's range")
        << reply("read", "<read 16777216>") << count << "InvalidValueError" << QString();
    QTest::newRow("count far above the detector's range")
        << reply("read", "<read 2147483647>") << count << "InvalidValueError" << QString();
    QTest::newRow("count below the detector's range")
        << reply("read", "<read -16777216>") << count << "InvalidValueError" << QString();
    QTest::newRow("count answered with another query's word")
        << reply("read", "<baseline 31>") << count << "InvalidResponseError"
        << "Response error: command = <read>; response = baseline 31";
    QTest::newRow("temperature answered with the count's word")
        << reply("temp?", "<read 777>") << Operation([](SiPM &s) { s.temperature(); })
        << "InvalidResponseError"
        << "Response error: command = <temp?>; response = read 777";
    // The reply is cut off before its closing bracket, and the message shows what arrived.
    QTest::newRow("reply cut short at the time-out")
        << Setup([](VirtualPhotodetector &d) { d.setRawReply("read", "<read 98"); }) << count
        << "InvalidResponseError"
        << "Response error: command = <read>; response = read 98";
    // A 5000-character line is refused as a response error, not parsed.
    QTest::newRow("reply line too long") << Setup([](VirtualPhotodetector &d) {
        d.setReply("read", "<read " + QString(5000, u'1') + ">");
    }) << count << "InvalidResponseError" << QString();
    // "invalid" alone is a value that fails conversion, not a rejection of the command.
    QTest::newRow("invalid without command is an ordinary reply")
        << reply("read", "<read invalid>") << count << "InvalidValueError" << QString();
    // Temperatures must lie from -100 to 200 °C, and the refused text is quoted in the message.
    QTest::newRow("temperature far above what a detector reports")
        << reply("temp?", "<temp 1e308>") << Operation([](SiPM &s) { s.temperature(); })
        << "InvalidValueError"
        << "A temperature beyond what the detector reports (-100 to 200 °C): '1e308'";
    QTest::newRow("temperature just above the bound")
        << reply("temp?", "<temp 200.01>") << Operation([](SiPM &s) { s.temperature(); })
        << "InvalidValueError" << QString();
    QTest::newRow("temperature below the bound")
        << reply("temp?", "<temp -100.5>") << Operation([](SiPM &s) { s.temperature(); })
        << "InvalidValueError" << QString();
    QTest::newRow("temperature that overflows a double")
        << reply("temp?", "<temp -1e999>") << Operation([](SiPM &s) { s.temperature(); })
        << "InvalidValueError" << QString();
    QTest::newRow("serial number followed by more words")
        << reply("serial?", "<serial 77 x y>") << Operation([](SiPM &s) { s.serial_number(); })
        << "InvalidValueError" << QString();
    QTest::newRow("product id query answered without a value")
        << reply("device?", "<device>") << Operation([](SiPM &s) { s.product_id(); })
        << "InvalidValueError" << QString();
    QTest::newRow("firmware that is not a version")
        << reply("firmware?", "<firmware abc>") << Operation([](SiPM &s) { s.firmware(); })
        << "InvalidValueError" << QString();
    QTest::newRow("only brackets") << reply("read", "<>") << count << "InvalidResponseError"
                                   << "Response error: command = <read>; response = ";
    // Bytes that are not UTF-8 appear escaped in the message.
    QTest::newRow("reply that is not UTF-8")
        << fault(VirtualPhotodetector::Fault::InvalidUtf8) << count << "InvalidResponseError"
        << "Response error: command = <read>; response = read \\xff\\xfe";
    QTest::newRow("garbage") << fault(VirtualPhotodetector::Fault::Garbage)
                             << Operation([](SiPM &s) { s.serial_number(); }) << "InvalidValueError"
                             << QString();
    // A setter with no answer fails like a query with none: the response is empty.
    QTest::newRow("setter on a silent device")
        << fault(VirtualPhotodetector::Fault::Silent)
        << Operation([](SiPM &s) { s.setPrecision(2); }) << "InvalidResponseError"
        << "Response error: command = <precision 2>; response = ";
}

void TestSiPM::rejectedAndMalformedReplies()
{
    QFETCH(Setup, setup);
    QFETCH(Operation, operation);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    setup(*m_device);
    ErrorInfo info;
    try {
        operation(*m_sipm);
        // Catching InvalidValueError covers each kind listed in the data. Any other exception
        // leaves the row and fails it.
        QFAIL("no error");
    } catch (const InvalidValueError &) {
        info = ErrorInfo::fromCurrentException();
    }
    QCOMPARE(info.kind(), kind);
    if (!message.isNull())
        QCOMPARE(info.message(), message);
    // Only the exchange's own failures carry a cause; conversions do not.
    QCOMPARE(info.text().contains(QLatin1String("caused by")), kind != "InvalidValueError");
    // The driver was never connected, and a failed exchange does not leave it connected.
    QVERIFY(!m_sipm->isConnected());
}

void TestSiPM::settingAnsweredWithAnotherValue_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("actual");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("baseline 250 answered with 0")
        << "baseline 250"
        << "<baseline 0>" << Operation([](SiPM &s) { s.setBaseline(250); }) << 0
        << "did not take the baseline 250: it answered 0";
    QTest::newRow("negative baseline answered with its magnitude")
        << "baseline -150"
        << "<baseline 150>" << Operation([](SiPM &s) { s.setBaseline(-150); }) << 150
        << "did not take the baseline -150: it answered 150";
    QTest::newRow("temperature compensation on answered with off")
        << "tcomp 1"
        << "<tcomp 0>" << Operation([](SiPM &s) { s.setTempCompensation(true); }) << 0
        << "did not take the temperature compensation on: it answered off";
    QTest::newRow("temperature compensation off answered with on")
        << "tcomp 0"
        << "<tcomp 1>" << Operation([](SiPM &s) { s.setTempCompensation(false); }) << 1
        << "did not take the temperature compensation off: it answered on";
    QTest::newRow("precision 3 answered with 1")
        << "precision 3"
        << "<precision 1>" << Operation([](SiPM &s) { s.setPrecision(3); }) << 1
        << "did not take the precision 3: it answered 1";
}

void TestSiPM::settingAnsweredWithAnotherValue()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(Operation, operation);
    QFETCH(int, actual);
    QFETCH(QString, refusal);

    m_device->setReply(command, reply);
    try {
        operation(*m_sipm);
        QFAIL("a setting answered with another value was taken as set");
    } catch (const SettingRefusedError &error) {
        // The message names the port, then the setting, the value asked for and the value
        // answered.
        QCOMPARE(error.message(), "The photodetector at " + m_device->portName() + " " + refusal);
        // The setting is the command's first word: "baseline 250" gives "baseline".
        QCOMPARE(error.setting(), command.section(u' ', 0, 0));
        // For temperature compensation, off reads as 0 and on as 1.
        QCOMPARE(error.actual(), actual);
    }
    // The refusal is logged once as an ERROR.
    QCOMPARE(m_log->errorRecords(kLogger), 1);
}

void TestSiPM::settingAnswersTakenAsDone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Operation>("operation");

    // An empty command keeps the simulator's own reply, which echoes the value set.
    QTest::newRow("the simulator's own echo")
        << QString() << QString() << Operation([](SiPM &s) { s.setBaseline(250); });
    // Replies that give no number, or the same number with a plus sign, are taken as the setting
    // done.
    QTest::newRow("reply without a value")
        << "baseline 250"
        << "<baseline>" << Operation([](SiPM &s) { s.setBaseline(250); });
    QTest::newRow("reply with a word, not a number")
        << "baseline 250"
        << "<baseline ok>" << Operation([](SiPM &s) { s.setBaseline(250); });
    QTest::newRow("echo with a plus sign")
        << "baseline 250"
        << "<baseline +250>" << Operation([](SiPM &s) { s.setBaseline(250); });
    QTest::newRow("temperature compensation 2 reads as on")
        << "tcomp 1"
        << "<tcomp 2>" << Operation([](SiPM &s) { s.setTempCompensation(true); });
}

void TestSiPM::settingAnswersTakenAsDone()
{
    QFETCH(QString, command);
    QFETCH(QString, reply);
    QFETCH(Operation, operation);

    if (!command.isEmpty())
        m_device->setReply(command, reply);
    operation(*m_sipm);
    // An accepted setting logs nothing.
    QCOMPARE(m_log->errorRecords(kLogger), 0);
}

void TestSiPM::identityReadAsTheSearchReadsIt_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("productId");

    QTest::newRow("plain") << "<device SIPM-A1>"
                           << "SIPM-A1";
    QTest::newRow("blank in the id") << "<device SIPM A1>"
                                     << "SIPM A1";
    QTest::newRow("colon in the id") << "<device SIPM:A1>"
                                     << "SIPM:A1";
    // A colon after the command word separates it from the id, and a blank inside the id is kept.
    QTest::newRow("colon after the command word") << "<device:SIPM A1>"
                                                  << "SIPM A1";
    QTest::newRow("blanks around the id") << "<device   SIPM-A1  >"
                                          << "SIPM-A1";
}

void TestSiPM::identityReadAsTheSearchReadsIt()
{
    QFETCH(QString, reply);
    QFETCH(QString, productId);

    m_device->setReply(QStringLiteral("device?"), reply);
    QCOMPARE(m_sipm->product_id(), productId);
    // find_sipm_at reads the identity on its own; both readers must give the same product id.
    const DeviceMap found = find_sipm_at(m_device->portName(), 2s);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.values().first().product_id(), productId);
}

void TestSiPM::silentDeviceCostsOneReadTimeout()
{
    m_device->setFault(VirtualPhotodetector::Fault::Silent);
    QElapsedTimer timer;
    timer.start();
    const ErrorInfo info = failureOf([this] { m_sipm->read_count(); });
    QCOMPARE(info.kind(), "InvalidResponseError");
    QCOMPARE(info.message(), "Response error: command = <read>; response = ");
    // At least the 0.3 s read time-out, less timer slack, and well under 3 s, so the driver waits
    // once, not once per retry.
    QVERIFY2(timer.elapsed() >= 280, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
}

void TestSiPM::silentDeviceAtDefaultTimeouts()
{
    // Defaults are 115200 baud and 5 s time-outs each way.
    SiPM sipm(m_device->portName());
    QCOMPARE(sipm.baudrate(), 115200);
    QCOMPARE(sipm.read_timeout(), 5.0);
    QCOMPARE(sipm.write_timeout(), 5.0);
    QCOMPARE(sipm.max_count(), 16777215);
    QCOMPARE(sipm.serial_number(), 1042);

    m_device->setFault(VirtualPhotodetector::Fault::Silent);
    QElapsedTimer timer;
    timer.start();
    const ErrorInfo info = failureOf([&sipm] { sipm.read_count(); });
    QCOMPARE(info.kind(), "InvalidResponseError");
    QCOMPARE(info.message(), "Response error: command = <read>; response = ");
    // Waited about the default 5 s read time-out, less slack.
    QVERIFY2(timer.elapsed() >= 4900, qPrintable(QString::number(timer.elapsed())));
}

void TestSiPM::unpluggedDevice_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("not connected") << false;
}

void TestSiPM::unpluggedDevice()
{
    QFETCH(bool, connected);

    if (connected)
        m_sipm->connect();
    QCOMPARE(m_sipm->serial_number(), 1042);
    // The device disappears at once; polling waits up to 5 s for it.
    m_device->vanishAfter(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_device->hasVanished(), 5000);

    for (const Operation &operation :
        { Operation([](SiPM &s) { s.read_count(); }), Operation([](SiPM &s) { s.toString(); }) }) {
        const ErrorInfo info = failureOf([&] { operation(*m_sipm); });
        QCOMPARE(info.kind(), "DeviceConnectionError");
        QCOMPARE(info.message(), connectionMessage(m_device->portName()));
        QVERIFY(info.text().contains(QLatin1String("caused by")));
        // A lost device does not change the connected state; only close does.
        QCOMPARE(m_sipm->isConnected(), connected);
    }
    m_sipm->close();
    QVERIFY(!m_sipm->isConnected());
}

void TestSiPM::missingPortFailsOnlyWhenUsed()
{
    // Construction does not open the port, so a missing one fails only on use.
    SiPM sipm(kMissingPort, 115200, kShortTimeout, kShortTimeout);
    QCOMPARE(sipm.com_port(), kMissingPort);

    const ErrorInfo exchange = failureOf([&sipm] { sipm.read_count(); });
    QCOMPARE(exchange.kind(), "DeviceConnectionError");
    QCOMPARE(exchange.message(), connectionMessage(kMissingPort));
    // An exchange wraps the SerialPortError as its cause, while connect throws the SerialPortError
    // itself.
    QVERIFY(exchange.text().contains(QLatin1String("caused by SerialPortError")));

    const ErrorInfo opening = failureOf([&sipm] { sipm.connect(); });
    QCOMPARE(opening.kind(), "SerialPortError");
    QVERIFY(!opening.message().isEmpty());
    QVERIFY(!sipm.isConnected());
}

void TestSiPM::constructionNeedsAPort()
{
    const QString refusal
        = QStringLiteral("'device_details' must be string or TavrinDeviceDetails object.");
    // An empty port name and default details are refused with the same message.
    const ErrorInfo fromText = failureOf([] { SiPM sipm { QString() }; });
    QCOMPARE(fromText.kind(), "InvalidValueError");
    QCOMPARE(fromText.message(), refusal);
    const ErrorInfo fromDetails = failureOf([] { SiPM sipm { TavrinDeviceDetails() }; });
    QCOMPARE(fromDetails.kind(), "InvalidValueError");
    QCOMPARE(fromDetails.message(), refusal);

    SiPM sipm(TavrinDeviceDetails(m_device->portName(), QStringLiteral("SIPM-A1"), 1042), 115200,
        kShortTimeout, kShortTimeout);
    QCOMPARE(sipm.com_port(), m_device->portName());
    QCOMPARE(sipm.product_id(), "SIPM-A1");
}

void TestSiPM::zeroAllowsThirtySeconds_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("not connected") << false;
}

void TestSiPM::zeroAllowsThirtySeconds()
{
    QFETCH(bool, connected);

    // Longer than the driver's own read time-out.
    m_device->setZeroDuration(800ms);
    if (connected)
        m_sipm->connect();
    // Zeroing takes 800 ms, longer than the 0.3 s read time-out, and still succeeds.
    const int baseline = m_sipm->zero();
    QCOMPARE(baseline, m_device->baseline());
    // The normal read time-out is restored after a successful zero.
    QCOMPARE(m_sipm->read_timeout(), kShortTimeout);

    m_device->setFault(VirtualPhotodetector::Fault::InvalidCommand);
    QCOMPARE(failureOf([this] { m_sipm->zero(); }).kind(), "CommandError");
    // It is restored after a rejected zero as well.
    QCOMPARE(m_sipm->read_timeout(), kShortTimeout);

    // The next command waits the normal time, not 30 s.
    m_device->setFault(VirtualPhotodetector::Fault::Silent);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(failureOf([this] { m_sipm->read_count(); }).kind(), "InvalidResponseError");
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(m_sipm->isConnected(), connected);
}

void TestSiPM::readTimeoutIsThirtySecondsOnlyWhileZeroing()
{
    m_device->setZeroDuration(1500ms);
    std::atomic_int result = 0;
    // Zeroing runs in another thread so that this thread can watch the read time-out while it
    // waits. The result is atomic because that thread writes it.
    std::jthread zeroing([&] { result = m_sipm->zero(); });
    // With a 1.5 s zero, the 30 s time-out must be visible within 1 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_sipm->read_timeout(), 30.0, 1000);
    zeroing.join();
    QCOMPARE(m_sipm->read_timeout(), kShortTimeout);
    QCOMPARE(result.load(), m_device->baseline());
}

void TestSiPM::connectedModeHoldsThePort()
{
    const QString port = m_device->portName();
    // A baseline count, so the checks below measure only the driver's own handles, whatever else
    // has the path open.
    const int idle = openDescriptors(port);

    // Not connected: the query opens the port and closes it again, so the count is unchanged.
    QCOMPARE(m_sipm->precision(), 2);
    QCOMPARE(openDescriptors(port), idle);
    QVERIFY(!m_sipm->isConnected());

    m_sipm->connect();
    QVERIFY(m_sipm->isConnected());
    // Connected mode holds exactly one descriptor.
    QCOMPARE(openDescriptors(port), idle + 1);
    m_sipm->setPrecision(3);
    QCOMPARE(m_sipm->precision(), 3);
    m_device->setFault(VirtualPhotodetector::Fault::InvalidCommand);
    QCOMPARE(failureOf([this] { m_sipm->read_count(); }).kind(), "CommandError");
    QVERIFY(m_sipm->isConnected());
    // A rejected command keeps the connection and its single descriptor.
    QCOMPARE(openDescriptors(port), idle + 1);

    m_sipm->close();
    QVERIFY(!m_sipm->isConnected());
    QCOMPARE(openDescriptors(port), idle);
    // A second close is harmless.
    m_sipm->close();
    QVERIFY(!m_sipm->isConnected());
}

void TestSiPM::lateRepliesNeverAnswerAnotherCommand_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("lateCommands");

    QTest::newRow("late every time, connected") << true << 7;
    QTest::newRow("late every time, not connected") << false << 7;
    QTest::newRow("late once, connected") << true << 1;
    QTest::newRow("late once, not connected") << false << 1;
}

void TestSiPM::lateRepliesNeverAnswerAnotherCommand()
{
    QFETCH(bool, connected);
    QFETCH(int, lateCommands);

    // Every command has a reply of its own that no other command could mistake.
    const QList<std::pair<QString, QVariant>> expected { { "read", 4757 }, { "temp?", 24.49 },
        { "baseline?", 250 }, { "zero", 17 }, { "serial?", qint64(1042) }, { "read", 4757 },
        { "temp?", 24.49 } };
    const QHash<QString, Query> queries { { "read",
                                              [](SiPM &s) { return QVariant(s.read_count()); } },
        { "temp?", [](SiPM &s) { return QVariant(s.temperature()); } },
        { "baseline?", [](SiPM &s) { return QVariant(s.baseline()); } },
        { "zero", [](SiPM &s) { return QVariant(s.zero()); } },
        { "serial?", [](SiPM &s) { return QVariant(s.serial_number()); } } };
    for (const auto &[command, value] : expected) {
        const QString word = command.endsWith('?') ? command.chopped(1) : command;
        // For example, "temp?" gets the reply "<temp 24.49>": the word loses its question mark.
        m_device->setReply(command, QStringLiteral("<%1 %2>").arg(word, value.toString()));
    }
    if (connected)
        m_sipm->connect();

    // The device works through its commands in order, each half again as long as
    // the driver waits, so its replies come later and later.
    m_device->setReplyDelay(450ms);
    int answered = 0;
    for (int i = 0; i < expected.size(); ++i) {
        // From index lateCommands on, the device answers at once; before that, each reply comes
        // 450 ms late, after the driver has given up.
        if (i == lateCommands)
            m_device->setReplyDelay(0ms);
        const auto &[command, value] = expected.at(i);
        try {
            // A command either gets its own value or fails with an empty response; another
            // command's value would fail this comparison.
            QCOMPARE(queries.value(command)(*m_sipm), value);
            ++answered;
        } catch (const InvalidResponseError &error) {
            QVERIFY2(error.message().endsWith(QLatin1String("; response = ")),
                qPrintable(error.message()));
        }
    }
    // Once the device is in time again, the next command gets its own reply.
    m_device->setReplyDelay(0ms);
    std::optional<qint64> serial;
    // Up to four tries, because replies the device still has queued may arrive first.
    for (int attempt = 0; attempt < 4 && !serial; ++attempt) {
        try {
            serial = m_sipm->serial_number();
        } catch (const InvalidResponseError &) { }
    }
    QCOMPARE(serial, std::optional<qint64>(1042));
    // With one late command, at most that one and the next may fail, so at least 5 of 7 are
    // answered.
    if (lateCommands == 1)
        QVERIFY2(answered >= expected.size() - 2, qPrintable(QString::number(answered)));
    QCOMPARE(m_sipm->isConnected(), connected);
}

void TestSiPM::zeroAnsweredWithAnotherWord()
{
    // zero accepts a reply headed "baseline", both per exchange and when connected.
    m_device->setReply(QStringLiteral("zero"), QStringLiteral("<baseline 4980>"));
    QCOMPARE(m_sipm->zero(), 4980);
    m_sipm->connect();
    QCOMPARE(m_sipm->zero(), 4980);
    // The next command still gets its own reply, so nothing of the zero reply was left behind.
    QCOMPARE(m_sipm->serial_number(), 1042);
}

void TestSiPM::endlessLineKeepsMemoryBounded()
{
    constexpr qint64 kMiB = 1024 * 1024;
    m_sipm->connect();
    QCOMPARE(m_sipm->serial_number(), 1042);
    const qint64 before = heldBytes();
    QVERIFY(before > 0);

    // The device now streams bytes with no line end.
    m_device->sendEndlessLine();
    // Far more than the link may hold: a link that kept what came would show it.
    for (int attempt = 0; attempt < 200 && m_device->bytesSent() < 64 * kMiB; ++attempt) {
        const ErrorInfo info = failureOf([this] { m_sipm->read_count(); });
        QCOMPARE(info.kind(), "InvalidResponseError");
        // Each read fails on the over-long line itself, not on a time-out.
        QVERIFY2(
            !info.text().contains(QLatin1String("ReplyTimeoutError")), qPrintable(info.text()));
    }
    QVERIFY2(
        m_device->bytesSent() >= 64 * kMiB, qPrintable(QString::number(m_device->bytesSent())));
    const qint64 grown = heldBytes() - before;
    // Memory grew by less than 16 MiB while 64 MiB arrived, so the driver discards what it does
    // not keep.
    QVERIFY2(grown < 16 * kMiB, qPrintable(QString::number(grown)));
}

void TestSiPM::connectedInAPoolThreadAndCalledFromOthers()
{
    QThreadPool pool;
    // The port is opened in a pool thread and then used from this thread, a new thread and the
    // pool again.
    pool.start([this] { m_sipm->connect(); });
    QVERIFY(pool.waitForDone(10000));
    QVERIFY(m_sipm->isConnected());

    QCOMPARE(m_sipm->serial_number(), 1042);
    std::atomic_int precision = 0;
    // The temporary thread is joined at once; the atomic carries its result back.
    std::jthread([&] { precision = m_sipm->precision(); }).join();
    QCOMPARE(precision.load(), 2);
    pool.start([this] { m_sipm->setBaseline(-7); });
    QVERIFY(pool.waitForDone(10000));
    QCOMPARE(m_sipm->baseline(), -7);
    m_sipm->close();
    QVERIFY(!m_sipm->isConnected());
}

void TestSiPM::textForm()
{
    // A product id with a placeholder in it is taken literally.
    m_device->setIdentity({ QStringLiteral("SIPM-%2"), 77, QStringLiteral("2.0.0") });
    // The text form is the product id, a dash and the serial number, then the port.
    QCOMPARE(m_sipm->toString(),
        "<Silicon Photomultiplier (SiPM) SIPM-%2-77 at " + m_device->portName() + ">");
    // Exactly these two queries are sent, each once.
    QCOMPARE(m_device->commandsReceived(), QStringList({ "<device?>", "<serial?>" }));
}

void TestSiPM::debugForm_data()
{
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<double>("readTimeout");
    QTest::addColumn<double>("writeTimeout");
    QTest::addColumn<QString>("numbers");

    // Whole numbers are printed without decimals: 5.0 becomes "5".
    QTest::newRow("defaults") << 115200 << 5.0 << 5.0
                              << "baudrate=115200, read_timeout=5, write_timeout=5";
    QTest::newRow("fractions") << 9600 << 0.3 << 2.5
                               << "baudrate=9600, read_timeout=0.3, write_timeout=2.5";
}

void TestSiPM::debugForm()
{
    QFETCH(int, baudrate);
    QFETCH(double, readTimeout);
    QFETCH(double, writeTimeout);
    QFETCH(QString, numbers);

    const SiPM sipm(m_device->portName(), baudrate, readTimeout, writeTimeout);
    QCOMPARE(sipm.debugString(), "SiPM(\"" + m_device->portName() + "\", " + numbers + ")");
    // debugString sends nothing to the device.
    QCOMPARE(m_device->bytesReceived(), QByteArray());
}

void TestSiPM::failuresAreLogged_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("traceLine");

    // Not connected, a rejection is logged once in the exchange and once when leaving the scope
    // that opened the port: two records.
    QTest::newRow("rejected, not connected: in the exchange and leaving the scope") << Scenario(
        [](SiPM &s, VirtualPhotodetector &d) {
            d.setFault(VirtualPhotodetector::Fault::InvalidCommand);
            s.read_count();
        }) << 2 << "CommandError: Invalid command: command = <read>";
    // Connected, only the exchange logs it.
    QTest::newRow("rejected, connected: in the exchange only") << Scenario(
        [](SiPM &s, VirtualPhotodetector &d) {
            s.connect();
            d.setFault(VirtualPhotodetector::Fault::InvalidCommand);
            s.read_count();
        }) << 1 << "CommandError: Invalid command: command = <read>";
    QTest::newRow("port cannot be opened: before the scope") << Scenario(
        [](SiPM &, VirtualPhotodetector &) {
            SiPM(kMissingPort, 115200, kShortTimeout, kShortTimeout).read_count();
        }) << 1 << "DeviceConnectionError: " + connectionMessage(kMissingPort);
    // A failed conversion and a failed connect log nothing.
    QTest::newRow("failed conversion is not logged") << Scenario(
        [](SiPM &s, VirtualPhotodetector &d) {
            d.setReply("read", "<read x>");
            s.read_count();
        }) << 0 << QString();
    QTest::newRow("failed connect is not logged")
        << Scenario([](SiPM &, VirtualPhotodetector &) { SiPM(kMissingPort).connect(); }) << 0
        << QString();
}

void TestSiPM::failuresAreLogged()
{
    QFETCH(Scenario, scenario);
    QFETCH(int, records);
    QFETCH(QString, traceLine);

    QVERIFY(m_log->isOpen());
    QVERIFY(!failureOf([&] { scenario(*m_sipm, *m_device); }).kind().isEmpty());
    QCOMPARE(m_log->errorRecords(kLogger), records);
    if (records > 0) {
        // Each record carries the trace line and a "caused by" line.
        QCOMPARE(m_log->text().count(traceLine), records);
        QCOMPARE(m_log->text().count(QLatin1String("caused by")), records);
    }
}

void TestSiPM::twoThreadsNeverMixBytes_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected") << true;
    QTest::newRow("not connected") << false;
}

void TestSiPM::twoThreadsNeverMixBytes()
{
    QFETCH(bool, connected);

    if (connected)
        m_sipm->connect();
    // Each round sends two commands from the first thread and one from the second, so 3 × 40
    // commands in all.
    constexpr int kRounds = 40;
    std::atomic_int failures = 0;
    std::atomic_int mismatches = 0;
    // mismatches counts answers with the wrong value, failures counts exceptions; both must stay
    // zero.
    const auto guarded = [&](const std::function<bool()> &exchange) {
        try {
            if (!exchange())
                ++mismatches;
        } catch (...) {
            ++failures;
        }
    };
    std::jthread first([&] {
        for (int i = 0; i < kRounds; ++i) {
            guarded([this] { return m_sipm->product_id() == QLatin1String("SIPM-A1"); });
            guarded([this, i] {
                m_sipm->setBaseline(i);
                return true;
            });
        }
    });
    std::jthread second([&] {
        for (int i = 0; i < kRounds; ++i)
            guarded([this] { return m_sipm->serial_number() == 1042; });
    });
    first.join();
    second.join();

    QCOMPARE(failures.load(), 0);
    QCOMPARE(mismatches.load(), 0);
    // No command's bytes were split by another's.
    QCOMPARE(m_device->interleavedCommands(), 0);
    QCOMPARE(m_device->commandsReceived().size(), 3 * kRounds);
    // The first thread sets the baselines in order, so the last one, 39, remains.
    QCOMPARE(m_device->baseline(), kRounds - 1);
    QCOMPARE(m_sipm->isConnected(), connected);
}

QTEST_GUILESS_MAIN(TestSiPM)
#include "tst_sipm.moc"
