/*
 * Runs VirtualPhotodetector, a simulated device on a /dev terminal, and talks to it through
 * TerminalClient as a console would, checking the exact bytes of each reply. init gives each test
 * a fresh device and cleanup drops it. Tests change settings or faults through the device's own
 * setters, then read its state (baseline, history, counters) back to compare with what went over
 * the line. Helpers take repeated read samples along with their mean and spread for the
 * statistical checks. kReplyWait bounds waits for replies, while short reads of 100 to 300 ms show
 * that nothing has come yet.
 */
#include "SimulatedSensor.h"
#include "StrictTest.h"
#include "TerminalClient.h"
#include "VirtualPhotodetector.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <chrono>
#include <cmath>
#include <numeric>

using namespace std::chrono_literals;

namespace {

// Long enough for slow machines; short waits elsewhere are what prove silence.
constexpr auto kReplyWait = 3000ms;

QList<int> readCounts(TerminalClient &client, int samples)
{
    // Static, so the pattern is compiled once; it accepts only a single read reply ending in \r\n.
    static const QRegularExpression form(QStringLiteral("^<read (-?\\d+)>\r\n$"));
    QList<int> counts;
    for (int i = 0; i < samples; ++i) {
        client.write("<read>");
        const auto match = form.match(QString::fromUtf8(client.readLine(kReplyWait)));
        // One bad or missing reply empties the whole list, which callers catch by checking its
        // size.
        if (!match.hasMatch())
            return {};
        counts << match.captured(1).toInt();
    }
    return counts;
}

double mean(const QList<int> &values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

double spread(const QList<int> &values)
{
    const double average = mean(values);
    double sum = 0.0;
    for (const int value : values)
        sum += (value - average) * (value - average);
    // Population spread, dividing by n: values 1 and 3 give mean 2 and spread 1.
    return std::sqrt(sum / values.size());
}

} // namespace

class TestVirtualPhotodetector : public StrictTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answersEachCommand_data();
    void answersEachCommand();
    void settingsOutliveTheConnection();
    void countsFollowBaselineAndPrecision();
    void zeroTakesAMomentAndSetsTheBaseline();
    void signalStaysWithinTheBaselineRange();
    void misbehavesOnRequest();
    void mixedCommandsAreOneInvalidCommand();
    void historyCanBeSwitchedOff();
    void vanishesAfterItsLastReply();
    void faults_data();
    void faults();
    void replyOverrideAndDelay();
    void destructionIsPromptWithRepliesPending();

private:
    // Recreated by init for each test, so settings and counters never carry over.
    std::unique_ptr<VirtualPhotodetector> m_device;
};

void TestVirtualPhotodetector::init()
{
    StrictTest::init();
    m_device = std::make_unique<VirtualPhotodetector>();
    QVERIFY(m_device->isValid());
    // The device must offer a real terminal path that the client can open.
    QVERIFY(m_device->portName().startsWith(QLatin1String("/dev/")));
}

void TestVirtualPhotodetector::cleanup()
{
    m_device.reset();
}

void TestVirtualPhotodetector::answersEachCommand_data()
{
    QTest::addColumn<QByteArray>("command");
    // reply is a regular expression; the test anchors it and appends \r\n.
    QTest::addColumn<QString>("reply");

    QTest::newRow("read") << QByteArray("<read>") << "<read \\d+>";
    QTest::newRow("temperature") << QByteArray("<temp?>") << "<temp 2[3-6]\\.\\d\\d>";
    QTest::newRow("product id") << QByteArray("<device?>") << "<device SIPM-A1>";
    QTest::newRow("serial number") << QByteArray("<serial?>") << "<serial 1042>";
    QTest::newRow("firmware") << QByteArray("<firmware?>") << "<firmware 1\\.2\\.0>";
    QTest::newRow("precision query") << QByteArray("<precision?>") << "<precision 2>";
    QTest::newRow("precision set") << QByteArray("<precision 3>") << "<precision 3>";
    QTest::newRow("precision out of range") << QByteArray("<precision 4>") << "<Invalid Command>";
    QTest::newRow("tcomp query") << QByteArray("<tcomp?>") << "<tcomp 1>";
    QTest::newRow("tcomp off") << QByteArray("<tcomp 0>") << "<tcomp 0>";
    QTest::newRow("tcomp other value") << QByteArray("<tcomp 2>") << "<Invalid Command>";
    QTest::newRow("baseline query") << QByteArray("<baseline?>") << "<baseline 0>";
    QTest::newRow("negative baseline") << QByteArray("<baseline -150>") << "<baseline -150>";
    QTest::newRow("baseline not a number") << QByteArray("<baseline x>") << "<Invalid Command>";
    QTest::newRow("unknown word") << QByteArray("<bogus>") << "<Invalid Command>";
    QTest::newRow("argument where none belongs") << QByteArray("<read 5>") << "<Invalid Command>";
    QTest::newRow("empty frame") << QByteArray("<>") << "<Invalid Command>";
    // Bytes outside a <...> frame are ignored, so only the serial reply comes back.
    QTest::newRow("line end and noise around a frame")
        << QByteArray("xx\r\n<serial?>\r\n") << "<serial 1042>";
}

void TestVirtualPhotodetector::answersEachCommand()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, reply);

    m_device->setZeroDuration(0ms);
    TerminalClient client(m_device->portName());
    QVERIFY(client.isOpen());
    QVERIFY(client.write(command));
    const QString line = QString::fromUtf8(client.readLine(kReplyWait));
    // Anchoring makes the whole line, line end included, match the pattern.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(reply + "\r\n"));
    QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
    // Exactly one reply line per command.
    QCOMPARE(client.readLine(100ms), QByteArray());
}

void TestVirtualPhotodetector::settingsOutliveTheConnection()
{
    {
        TerminalClient client(m_device->portName());
        // Three commands in one write; all three replies are read before the client closes, so the
        // settings have been applied when the device is checked.
        client.write("<baseline -150><precision 3><tcomp 0>");
        for (int i = 0; i < 3; ++i)
            QVERIFY(!client.readLine(kReplyWait).isEmpty());
    }
    QCOMPARE(m_device->baseline(), -150);
    QCOMPARE(m_device->precision(), 3);
    QCOMPARE(m_device->tempCompensation(), false);

    TerminalClient again(m_device->portName());
    QVERIFY(again.isOpen());
    again.write("<baseline?>");
    QCOMPARE(again.readLine(kReplyWait), QByteArray("<baseline -150>\r\n"));
    // The history holds every command frame from both connections, in order.
    QCOMPARE(m_device->commandsReceived(),
        QStringList({ "<baseline -150>", "<precision 3>", "<tcomp 0>", "<baseline?>" }));
}

void TestVirtualPhotodetector::countsFollowBaselineAndPrecision()
{
    m_device->setLightShow(false);
    TerminalClient client(m_device->portName());
    client.write("<precision 1>");
    // Each setter's echo is read off so that readCounts only sees read replies.
    client.readLine(kReplyWait);
    const QList<int> coarse = readCounts(client, 40);
    QCOMPARE(coarse.size(), 40);

    client.write("<precision 3>");
    client.readLine(kReplyWait);
    const QList<int> fine = readCounts(client, 40);
    QCOMPARE(fine.size(), 40);
    // Precision 3 must cut the spread by more than three times compared with precision 1.
    QVERIFY2(spread(fine) * 3 < spread(coarse),
        qPrintable(QStringLiteral("%1 vs %2").arg(spread(fine)).arg(spread(coarse))));

    client.write("<baseline 100000>");
    client.readLine(kReplyWait);
    const QList<int> lowered = readCounts(client, 40);
    QCOMPARE(lowered.size(), 40);
    // Setting the baseline to 100000 must lower the mean by that much, give or take 3000.
    QVERIFY(std::abs(mean(fine) - mean(lowered) - 100000) < 3000);

    // Never beyond the detector's own range.
    client.write("<baseline -16777215>");
    client.readLine(kReplyWait);
    const QList<int> clamped = readCounts(client, 5);
    // A negative baseline pushes counts up until they pin at the limit, so all five equal 16777215
    // exactly.
    QCOMPARE(clamped, QList<int>(5, 16777215));
}

void TestVirtualPhotodetector::zeroTakesAMomentAndSetsTheBaseline()
{
    m_device->setZeroDuration(300ms);
    m_device->setLightShow(false);
    TerminalClient client(m_device->portName());
    const QList<int> dark = readCounts(client, 10);
    QCOMPARE(dark.size(), 10);
    // Before zeroing, dark counts sit well above the noise, so a zero that works shows clearly.
    QVERIFY2(mean(dark) > 10 * m_device->noiseWidth(), qPrintable(QString::number(mean(dark))));
    client.write("<zero>");
    // Zeroing takes 300 ms, so no reply may come within 100 ms.
    QCOMPARE(client.readLine(100ms), QByteArray());

    static const QRegularExpression form(QStringLiteral("^<zero (\\d+)>\r\n$"));
    const auto match = form.match(QString::fromUtf8(client.readLine(kReplyWait)));
    QVERIFY(match.hasMatch());
    // The zero reply carries the new baseline.
    QCOMPARE(match.captured(1).toInt(), m_device->baseline());
    QVERIFY(m_device->baseline() > 0);
    // A baseline the console can set.
    QVERIFY(m_device->baseline() <= 10000);

    const QList<int> counts = readCounts(client, 10);
    QCOMPARE(counts.size(), 10);
    // After zeroing, counts average within three noise widths of 0.
    QVERIFY2(std::abs(mean(counts)) < 3 * m_device->noiseWidth(),
        qPrintable(QString::number(mean(counts))));
}

// Zeroing takes the signal as it is, light and temperature drift included: it must
// stay within the baseline's range of +-10000 at every moment, while the light
// still changes enough to be worth watching.
void TestVirtualPhotodetector::signalStaysWithinTheBaselineRange()
{
    double highest = 0.0;
    double lowest = 1e9;
    QSet<double> lightLevels;
    // Samples 600 s in 50 ms steps, both with and without compensation, calling SimulatedSensor
    // directly rather than through the device.
    for (double t = 0.0; t < 600.0; t += 0.05) {
        for (const bool compensated : { true, false }) {
            const double signal
                = SimulatedSensor::darkLevelAt(t, compensated) + SimulatedSensor::lightAt(t);
            highest = std::max(highest, signal);
            lowest = std::min(lowest, signal);
        }
        lightLevels.insert(SimulatedSensor::lightAt(t));
    }
    QVERIFY2(highest < 10000.0, qPrintable(QString::number(highest)));
    QVERIFY2(lowest > 0.0, qPrintable(QString::number(lowest)));
    // At least three distinct light levels, one of them exactly 0.0.
    QVERIFY2(lightLevels.size() >= 3, qPrintable(QString::number(lightLevels.size())));
    QVERIFY(lightLevels.contains(0.0));
}

void TestVirtualPhotodetector::misbehavesOnRequest()
{
    TerminalClient client(m_device->portName());
    // The next read reply goes out in two parts 2 s apart, so a 1 s read sees only the first part.
    m_device->queueSplitReply(QStringLiteral("read"), "<read 98", "7>\r\n", 2s);
    client.write("<read>");
    QCOMPARE(client.readLine(1s), QByteArray("<read 98"));
    QCOMPARE(client.readLine(kReplyWait), QByteArray("7>\r\n"));
    client.write("<serial?>");
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<serial 1042>\r\n"));

    // Unasked lines come without any command.
    m_device->sendUnasked("<temp 30.00>\r\n", 50);
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<temp 30.00>\r\n"));
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<temp 30.00>\r\n"));
    // Empty bytes with a count of 0 stop the unasked lines.
    m_device->sendUnasked({}, 0);
    QVERIFY(m_device->unaskedLinesSent() >= 2);

    m_device->sendEndlessLine();
    QByteArray endless;
    // Past the unasked lines still on their way.
    for (int i = 0; i < 100 && (endless.isEmpty() || endless.endsWith('\n')); ++i)
        endless = client.readLine(300ms);
    // The endless line begins like a read reply and brings no line end within 300 ms.
    QVERIFY2(endless.startsWith("<read 1234567890"), endless.left(40).constData());
    QVERIFY(!endless.contains('\n'));
    QVERIFY(m_device->bytesSent() > endless.size());
}

void TestVirtualPhotodetector::mixedCommandsAreOneInvalidCommand()
{
    TerminalClient client(m_device->portName());
    client.write("<re");
    client.write("<temp?>");
    // A frame begun inside an unfinished one: the device takes <re<temp?> as one bad command,
    // answers it once, and ad> brings no reply.
    client.write("ad>");
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<Invalid Command>\r\n"));
    QCOMPARE(client.readLine(100ms), QByteArray());
    QCOMPARE(m_device->interleavedCommands(), 1);
    QCOMPARE(m_device->commandsReceived(), QStringList { "<re<temp?>" });

    client.write("<read>");
    QVERIFY(client.readLine(kReplyWait).startsWith("<read "));
    // A clean command afterwards leaves the interleaved count at 1.
    QCOMPARE(m_device->interleavedCommands(), 1);
}

void TestVirtualPhotodetector::historyCanBeSwitchedOff()
{
    TerminalClient client(m_device->portName());
    client.write("<serial?>");
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<serial 1042>\r\n"));

    m_device->setKeepingHistory(false);
    client.write("<device?>");
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<device SIPM-A1>\r\n"));
    // With history off, neither the command list nor the raw bytes record <device?>.
    QCOMPARE(m_device->commandsReceived(), QStringList { "<serial?>" });
    QCOMPARE(m_device->bytesReceived(), QByteArray("<serial?>"));

    m_device->setKeepingHistory(true);
    client.write("<read>");
    QVERIFY(client.readLine(kReplyWait).startsWith("<read "));
    QCOMPARE(m_device->commandsReceived(), (QStringList { "<serial?>", "<read>" }));
}

void TestVirtualPhotodetector::vanishesAfterItsLastReply()
{
    // The device goes away after its second reply.
    m_device->vanishAfter(2);
    TerminalClient client(m_device->portName());
    client.write("<serial?>");
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<serial 1042>\r\n"));
    QVERIFY(!m_device->hasVanished());
    client.write("<device?>");
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<device SIPM-A1>\r\n"));

    // Vanishing follows the reply after a delay, so the test polls for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(m_device->hasVanished(), 5000);
    QVERIFY(client.hungUp(1000ms));
    // Once vanished, the terminal path no longer opens.
    QVERIFY(!TerminalClient(m_device->portName()).isOpen());
}

void TestVirtualPhotodetector::faults_data()
{
    QTest::addColumn<VirtualPhotodetector::Fault>("fault");
    QTest::addColumn<QString>("reply");

    using Fault = VirtualPhotodetector::Fault;
    QTest::newRow("silent") << Fault::Silent << "";
    // Between 4 and 24 characters that are not whitespace, angle brackets or digits, then the line
    // end.
    QTest::newRow("garbage") << Fault::Garbage << "[^\\s<>\\d]{4,24}\r\n";
    QTest::newRow("invalid command") << Fault::InvalidCommand << "(?i)<invalid command>\r\n";
}

void TestVirtualPhotodetector::faults()
{
    QFETCH(VirtualPhotodetector::Fault, fault);
    QFETCH(QString, reply);

    m_device->setFault(fault);
    TerminalClient client(m_device->portName());
    const QRegularExpression expected(QRegularExpression::anchoredPattern(reply));
    for (const QByteArray command : { "<read>", "<serial?>", "<baseline 5>" }) {
        client.write(command);
        const QString line
            = QString::fromUtf8(client.readLine(reply.isEmpty() ? 300ms : kReplyWait));
        QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
    }
    // Every command is still logged under a fault.
    QCOMPARE(m_device->commandsReceived(), QStringList({ "<read>", "<serial?>", "<baseline 5>" }));
    // No fault applies <baseline 5>; the baseline stays 0.
    QCOMPARE(m_device->baseline(), 0);
}

void TestVirtualPhotodetector::replyOverrideAndDelay()
{
    m_device->setFault(VirtualPhotodetector::Fault::InvalidUtf8);
    TerminalClient client(m_device->portName());
    client.write("<read>");
    const QByteArray bytes = client.readLine(kReplyWait);
    QCOMPARE(bytes, QByteArray("<read \xff\xfe>\r\n"));
    // The bytes are checked as raw bytes, since they are not valid UTF-8.
    QVERIFY(!QUtf8StringView(bytes).isValidUtf8());

    m_device->setFault(VirtualPhotodetector::Fault::None);
    m_device->setReply(QStringLiteral("serial?"), QStringLiteral("<serial abc>"));
    m_device->setReplyDelay(400ms);
    client.write("<serial?>");
    // Replies are held back 400 ms, so nothing comes at 150 ms, and then the overridden reply
    // arrives.
    QCOMPARE(client.readLine(150ms), QByteArray());
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<serial abc>\r\n"));

    m_device->setReplyDelay(0ms);
    // clearReplies drops the override, so the built-in serial reply comes back.
    m_device->clearReplies();
    client.write("<serial?>");
    QCOMPARE(client.readLine(kReplyWait), QByteArray("<serial 1042>\r\n"));
}

void TestVirtualPhotodetector::destructionIsPromptWithRepliesPending()
{
    m_device->setReplyDelay(60s);
    TerminalClient client(m_device->portName());
    client.write("<read>");
    // Waits until the device has taken the command, so that a reply is really pending.
    QTRY_COMPARE(m_device->commandsReceived().size(), 1);

    const auto start = std::chrono::steady_clock::now();
    m_device.reset();
    // Destruction must not wait out the 60 s reply delay.
    QVERIFY(std::chrono::steady_clock::now() - start < 2s);
}

QTEST_GUILESS_MAIN(TestVirtualPhotodetector)
#include "tst_virtualphotodetector.moc"
