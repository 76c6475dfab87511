/*
 * Tests that an update check fetches a version file from a local HTTP server and reports the
 * result on a status bar label and in the log. Each test builds a StatusBar, attaches an
 * UpdateCheck to it, starts a check and waits for the finished signal. It then compares the label
 * with the text that the matching StatusBar call leaves on a fresh bar, and compares the captured
 * log records with the expected ones. Data rows vary the body's encoding and version text, or the
 * kind of failure. Other tests cover the early return, the default timeout, overlapping checks and
 * a bar deleted mid-request.
 */
#include "HttpTestServer.h"
#include "Log.h"
#include "LogCapture.h"
#include "StrictTest.h"
#include "UpdateCheck.h"
#include "views/StatusBar.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

using Outcome = std::function<void(StatusBar &)>;
using Setup = std::function<QUrl(HttpTestServer &)>;

namespace {

// records() keeps only lines whose text after the time stamp starts with this logger name.
const QString logger = QStringLiteral("src.MainWindow");
// Every check writes this record first, so each expected list starts with it.
const QString checking = QStringLiteral("src.MainWindow - DEBUG - Checking for updates");

// Expected outcomes are status-bar calls rather than label strings, so labelAfter derives the
// expected text from StatusBar's own wording.
Outcome available(const QString &version)
{
    return [version](StatusBar &bar) { bar.updateAvailable(version); };
}

// The member-function pointer fits Outcome directly, because it is callable with a StatusBar
// reference.
const Outcome noUpdate = &StatusBar::noUpdateAvailable;
Outcome failedWith(const QString &reason)
{
    return [reason](StatusBar &bar) { bar.updateError(reason); };
}

// Bodies without a readable version expect this label and log nothing after "Checking for
// updates", so their record column is empty.
const Outcome unreadable = failedWith(QStringLiteral("the server's answer names no version"));
const QString failurePrefix = QStringLiteral("Error checking for updates: ");

// With bom the encoder puts the byte-order mark first; passing false gives bare UTF-16 in the
// chosen byte order.
QByteArray utf16(QStringConverter::Encoding order, const QString &text, bool bom = true)
{
    QStringEncoder encoder(
        order, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

// The label text that the given status-bar call leaves.
QString labelAfter(const Outcome &outcome)
{
    // A separate bar keeps the expected text independent of the bar under test.
    StatusBar reference;
    outcome(reference);
    return reference.update_label->text();
}

// A port on 127.0.0.1 that nothing listens on.
QUrl refusingUrl()
{
    // Listening picks a free port, and closing it at once leaves a port where a connection is
    // refused. If listen fails, the empty URL is invalid and failures() stops at its isValid
    // check.
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = closed.serverPort();
    closed.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/latest-version.txt").arg(port));
}

} // namespace

// Every test relies on init having reset the shared server and opened a fresh log capture.
class TestUpdateCheck : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bodies_data();
    void bodies();
    void failures_data();
    void failures();
    void checkReturnsBeforeTheAnswer();
    void defaultTimeoutIsTenSeconds();
    void overlappingChecksReportEach();
    void statusBarGoneBeforeTheAnswer();

private:
    // The records of the main window's logger, without their time stamps.
    QStringList records() const;

    // Listens once for the whole run; tests change its reply, holding and truncation, and init
    // undoes those changes.
    HttpTestServer m_server;
    // Held by pointer so that each test gets a new capture and cleanup can close it before the
    // next one opens.
    std::unique_ptr<LogCapture> m_log;
};

void TestUpdateCheck::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Every request goes straight to the local server, whatever the environment says.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Listening once here means every test's URL points at the same port.
    QVERIFY(m_server.listen());
}

void TestUpdateCheck::init()
{
    StrictTest::init();
    // These three calls undo whatever the previous test set on the shared server.
    m_server.setReply(200, "1.0.0");
    m_server.setHolding(false);
    m_server.setTruncated(false);
    // A fresh capture per test means records() sees only this test's lines.
    m_log = std::make_unique<LogCapture>();
    QVERIFY(m_log->isOpen());
    // The expected records beyond errors are written at DEBUG.
    Log::setDebug(true);
}

void TestUpdateCheck::cleanup()
{
    // Destroying the capture calls Log::close before the next init opens a new file.
    m_log.reset();
}

QStringList TestUpdateCheck::records() const
{
    // "yyyy-MM-dd HH:mm:ss,zzz - " comes first.
    constexpr int stamp = 26;
    // The stamp is 10 date characters, a space and 12 time characters, and " - " adds 3, giving
    // 26. Shorter lines, such as the empty one after the last newline, leave an empty remainder
    // and are skipped.
    QStringList found;
    for (const QString &line : m_log->text().split(QLatin1Char('\n'))) {
        if (line.mid(stamp).startsWith(logger + QStringLiteral(" - ")))
            found << line.mid(stamp);
    }
    return found;
}

void TestUpdateCheck::bodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("record");

    const QString found = QStringLiteral("Update found %1");
    const QString none = QStringLiteral("No update found");
    const auto le = QStringConverter::Utf16LE;
    const auto be = QStringConverter::Utf16BE;

    // These three rows show that a byte-order mark selects the byte order, and that unmarked
    // UTF-16 is read as little-endian.
    QTest::newRow("UTF-16 with byte-order mark")
        << utf16(le, "1.1.0") << available("1.1.0") << found.arg("1.1.0");
    QTest::newRow("UTF-16 big-endian by its mark")
        << utf16(be, "1.1.0\r\n") << available("1.1.0") << found.arg("1.1.0");
    QTest::newRow("UTF-16 without a mark is little-endian")
        << utf16(le, "1.1.0", false) << available("1.1.0") << found.arg("1.1.0");
    // Surrounding white space and a "v" at either end are stripped before the comparison.
    QTest::newRow("v at both ends and white space")
        << utf16(le, " \tv1.1.0v\n") << available("1.1.0") << found.arg("1.1.0");
    QTest::newRow("same version with a line break") << QByteArray("v1.0.0\n") << noUpdate << none;
    // A hyphenated suffix is rewritten: "-1" becomes ".1", "-rc1" becomes "rc1" and "-alpha2"
    // becomes "a2", while a beta suffix yields no update.
    QTest::newRow("hyphen reads as a dot")
        << QByteArray("1.0.0-1") << available("1.0.0.1") << found.arg("1.0.0.1");
    QTest::newRow("beta is passed over") << QByteArray("1.2.0-beta1") << noUpdate << none;
    QTest::newRow("release candidate")
        << QByteArray("1.2.0-rc1") << available("1.2.0rc1") << found.arg("1.2.0rc1");
    QTest::newRow("alpha") << utf16(le, "1.1.0-alpha2") << available("1.1.0a2")
                           << found.arg("1.1.0a2");
    QTest::newRow("older release") << QByteArray("0.9.5") << noUpdate << none;
    QTest::newRow("not a version") << QByteArray("latest") << unreadable << QString();
    // These rows differ only in length. "1.1.0" is 5 bytes and reads as UTF-8, while "1.1.0\n" is
    // 6 bytes and is expected to decode as UTF-16 characters, leaving no version.
    QTest::newRow("UTF-8 of odd length")
        << QByteArray("1.1.0") << available("1.1.0") << found.arg("1.1.0");
    QTest::newRow("UTF-8 of even length reads as other characters")
        << QByteArray("1.1.0\n") << unreadable << QString();
    // The literal is split so that the hex escape ends before "1", which would otherwise extend
    // it. The body is 7 bytes, which is odd, and it is not valid UTF-8.
    QTest::newRow("neither UTF-16 nor UTF-8") << QByteArray("\xC3"
                                                            "1.1.0\n")
                                              << unreadable << QString();
    QTest::newRow("empty") << QByteArray() << unreadable << QString();
}

void TestUpdateCheck::bodies()
{
    QFETCH(QByteArray, body);
    QFETCH(Outcome, outcome);
    QFETCH(QString, record);

    // The reply must be set before check() sends the request.
    m_server.setReply(200, body);
    StatusBar bar;
    UpdateCheck check(&bar);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    // isValid confirms that the spy connected to the signal.
    QVERIFY(finished.isValid());

    check.check(m_server.url());
    // Waits up to 10 s for exactly one finished emission.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(bar.update_label->text(), labelAfter(outcome));

    // The row's record is added only when it is non-empty.
    QStringList expected { checking };
    if (!record.isEmpty())
        expected << logger + QStringLiteral(" - DEBUG - ") + record;
    QCOMPARE(records(), expected);
}

void TestUpdateCheck::failures_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<std::chrono::milliseconds>("timeout");
    QTest::addColumn<QString>("reason");
    // What the status bar says after "Error checking for updates: ".
    QTest::addColumn<QString>("shown");

    // Each Setup configures the shared server and returns the URL to check; the refused row
    // ignores the server and returns another URL.
    QTest::newRow("HTTP not found") << Setup([](HttpTestServer &server) {
        server.setReply(404, "1.1.0");
        return server.url();
    }) << UpdateCheck::DEFAULT_TIMEOUT
                                    << QStringLiteral("Not Found")
                                    << QStringLiteral("the server answered 404 Not Found");
    QTest::newRow("HTTP server error")
        << Setup([](HttpTestServer &server) {
               server.setReply(500, "1.1.0");
               return server.url();
           })
        << UpdateCheck::DEFAULT_TIMEOUT << QStringLiteral("Internal Server Error")
        << QStringLiteral("the server answered 500 Internal Server Error");
    QTest::newRow("refused connection")
        << Setup([](HttpTestServer &) { return refusingUrl(); }) << UpdateCheck::DEFAULT_TIMEOUT
        << QStringLiteral("Connection refused") << QStringLiteral("Connection refused");
    QTest::newRow("body cut short") << Setup([](HttpTestServer &server) {
        server.setReply(200, "1.1.0");
        server.setTruncated(true);
        return server.url();
    }) << UpdateCheck::DEFAULT_TIMEOUT
                                    << QStringLiteral("closed") << QStringLiteral("closed");
    // The 1000 ms timeout keeps this row short. The log gives the limit in milliseconds, while the
    // label expects "1 s".
    QTest::newRow("server never answers") << Setup([](HttpTestServer &server) {
        server.setHolding(true);
        return server.url();
    }) << std::chrono::milliseconds(1000) << QStringLiteral("no transfer within 1000 ms")
                                          << QStringLiteral("no answer from the server within 1 s");
}

void TestUpdateCheck::failures()
{
    QFETCH(Setup, setup);
    QFETCH(std::chrono::milliseconds, timeout);
    QFETCH(QString, reason);
    QFETCH(QString, shown);

    // Setup runs here so that it changes the server before the check starts.
    const QUrl url = setup(m_server);
    QVERIFY(url.isValid());
    StatusBar bar;
    UpdateCheck check(&bar);
    check.setTimeout(timeout);
    QSignalSpy finished(&check, &UpdateCheck::finished);

    check.check(url);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    const QString label = bar.update_label->text();
    // The label is only required to contain the row's text after the prefix, not to equal it.
    QVERIFY2(label.startsWith(failurePrefix) && label.mid(failurePrefix.size()).contains(shown),
        qPrintable(label));

    const QStringList logged = records();
    // The logger writes exactly two records: the opening one and one error.
    QCOMPARE(logged.size(), 2);
    QCOMPARE(logged.first(), checking);
    QCOMPARE(m_log->errorRecords(logger), 1);
    const QString text = m_log->text();
    // The log must name the URL that failed as well as the row's reason.
    QVERIFY2(text.contains(QStringLiteral("NetworkError: Could not fetch ") + url.toString()),
        qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
}

void TestUpdateCheck::checkReturnsBeforeTheAnswer()
{
    // Holding must be set before the request arrives, or the server would answer it at once.
    m_server.setHolding(true);
    m_server.setReply(200, "1.1.0");
    StatusBar bar;
    UpdateCheck check(&bar);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    QSignalSpy received(&m_server, &HttpTestServer::requestReceived);

    check.check(m_server.url());
    // After the server has the request, a further 300 ms pass with neither a finished signal nor a
    // label change, which shows check() returned without waiting for the answer.
    QVERIFY(received.wait(10000));
    QTest::qWait(300);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(bar.update_label->text(), QString());

    // Releasing the held answer lets the check complete.
    m_server.answerHeld();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(bar.update_label->text(), labelAfter(available("1.1.0")));
}

void TestUpdateCheck::defaultTimeoutIsTenSeconds()
{
    m_server.setHolding(true);
    StatusBar bar;
    UpdateCheck check(&bar);
    // The default timeout is 10 s; the 60 s wait below leaves margin for it.
    QCOMPARE(check.timeout(), 10000ms);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    QElapsedTimer clock;

    clock.start();
    check.check(m_server.url());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 9000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(bar.update_label->text(),
        labelAfter(failedWith(QStringLiteral("no answer from the server within 10 s"))));
    // The log reports the limit in milliseconds, while the label reports it in seconds.
    QVERIFY(m_log->text().contains(QStringLiteral("no transfer within 10000 ms")));
}

void TestUpdateCheck::overlappingChecksReportEach()
{
    // A second server holds its answer, so the first check stays pending while the second
    // completes.
    HttpTestServer slow;
    QVERIFY(slow.listen());
    slow.setHolding(true);
    slow.setReply(200, "0.9.5");
    m_server.setReply(200, "1.1.0");
    StatusBar bar;
    UpdateCheck check(&bar);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    QSignalSpy slowReceived(&slow, &HttpTestServer::requestReceived);

    check.check(slow.url());
    // Waiting for receipt makes sure the first request is in flight before the second check
    // starts.
    QVERIFY(slowReceived.wait(10000));
    check.check(m_server.url());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(bar.update_label->text(), labelAfter(available("1.1.0")));

    slow.answerHeld();
    // The late answer is still reported and overwrites the label, so a new check does not cancel
    // an earlier one. Records follow the order in which checks finish.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(bar.update_label->text(), labelAfter(noUpdate));
    const QStringList expected { checking, checking, logger + " - DEBUG - Update found 1.1.0",
        logger + " - DEBUG - No update found" };
    QCOMPARE(records(), expected);
}

void TestUpdateCheck::statusBarGoneBeforeTheAnswer()
{
    m_server.setHolding(true);
    // Owned by a pointer so the bar can be deleted while the request is pending.
    auto bar = std::make_unique<StatusBar>();
    UpdateCheck check(bar.get());
    QSignalSpy finished(&check, &UpdateCheck::finished);
    QSignalSpy received(&m_server, &HttpTestServer::requestReceived);

    check.check(m_server.url());
    QVERIFY(received.wait(10000));
    // The check must still emit finished once the answer arrives, with no bar left to write to.
    bar.reset();
    m_server.answerHeld();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
}

// The moc include is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
