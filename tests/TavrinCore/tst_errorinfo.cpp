/*
 * Checks ErrorInfo::fromCurrentException on exceptions caught in catch-all blocks: a three-level
 * chain built with std::throw_with_nested, a standard exception, a thrown int, and a message that
 * spans lines. The cases fix several things. The kind and message come from the outermost
 * exception. The trace holds one line per exception, outermost first, after a first line that is
 * not inspected. Every trace line ends in a newline, and text() is the trace joined.
 */
#include "StrictTest.h"
#include "DeviceConnectionError.h"
#include "ErrorInfo.h"
#include "InvalidResponseError.h"

#include <QTest>

#include <stdexcept>

class TestErrorInfo : public StrictTest
{
    Q_OBJECT

private slots:
    void namesErrorAndEveryCauseInnermostLast();
    void standardAndUnknownErrors();
    void multiLineMessageKeepsEveryLine();
};

void TestErrorInfo::namesErrorAndEveryCauseInnermostLast()
{
    ErrorInfo info;
    try {
        try {
            try {
                throw std::runtime_error("port vanished");
            } catch (...) {
                // throw_with_nested wraps the runtime_error being handled inside the new
                // exception, so the chain grows inward with DeviceConnectionError outermost.
                std::throw_with_nested(InvalidResponseError("Response error: command = <read>; response = "));
            }
        } catch (...) {
            std::throw_with_nested(DeviceConnectionError("Error communicating with silicon photomultiplier at COM3"));
        }
    } catch (...) {
        // Must be called inside the handler while the exception is current; info is built before
        // the try so it outlives it.
        info = ErrorInfo::fromCurrentException();
    }
    QCOMPARE(info.kind(), QStringLiteral("DeviceConnectionError"));
    QCOMPARE(info.message(), QStringLiteral("Error communicating with silicon photomultiplier at COM3"));
    const QStringList trace = info.trace();
    // Four lines: an opening line not checked here, then the three exceptions from outermost to
    // innermost.
    QCOMPARE(trace.size(), 4);
    QVERIFY(trace[1].contains("DeviceConnectionError: Error communicating"));
    QVERIFY(trace[2].contains("InvalidResponseError: Response error: command = <read>"));
    QVERIFY(trace[3].contains("std::runtime_error: port vanished"));
    for (const QString &line : trace)
        QVERIFY(line.endsWith('\n'));
    // No separator is added, because each line already ends in a newline.
    QCOMPARE(info.text(), trace.join(QString()));
}

void TestErrorInfo::standardAndUnknownErrors()
{
    try {
        // An int is no std::exception, so the kind falls back to UnknownError, yet a trace is
        // still made.
        throw 42;
    } catch (...) {
        const ErrorInfo info = ErrorInfo::fromCurrentException();
        QCOMPARE(info.kind(), QStringLiteral("UnknownError"));
        QVERIFY(!info.trace().isEmpty());
    }
    try {
        throw std::out_of_range("index 9");
    } catch (...) {
        const ErrorInfo info = ErrorInfo::fromCurrentException();
        // For a standard exception the kind is its qualified class name and the message is what()
        // unchanged.
        QCOMPARE(info.kind(), QStringLiteral("std::out_of_range"));
        QCOMPARE(info.message(), QStringLiteral("index 9"));
    }
}

void TestErrorInfo::multiLineMessageKeepsEveryLine()
{
    try {
        throw std::runtime_error("first\nsecond");
    } catch (...) {
        const QString text = ErrorInfo::fromCurrentException().text();
        // Both halves of the embedded newline survive, each ending in a newline.
        QVERIFY(text.contains("first\n"));
        QVERIFY(text.contains("second\n"));
    }
}

QTEST_GUILESS_MAIN(TestErrorInfo)
#include "tst_errorinfo.moc"
