#include "StrictTest.h"

#include "ReplyStream.h"

#include <QTest>

// One exchange as the serial link runs it: input that came before the command,
// the command going out, then input until a reply line or the read time-out.
struct Exchange
{
    QByteArray before;
    QByteArray during;
    // The reply the command gets: its line, or at the time-out what of it came.
    QByteArray reply;
    bool timedOut = false;
};
using Exchanges = QList<Exchange>;
Q_DECLARE_METATYPE(Exchanges)

class TestReplyStream : public StrictTest
{
    Q_OBJECT

private slots:
    void repliesGoToTheirOwnCommands_data();
    void repliesGoToTheirOwnCommands();
};

void TestReplyStream::repliesGoToTheirOwnCommands_data()
{
    QTest::addColumn<Exchanges>("exchanges");
    QTest::addColumn<int>("owedAfter");

    QTest::newRow("in step") << Exchanges { { "", "<read 987>\r\n", "<read 987>\r\n", false },
        { "", "<temp 24.5>\r\n", "<temp 24.5>\r\n", false } }
                             << 0;
    QTest::newRow("late once: the late line goes, the next command gets its own") << Exchanges {
        { "", "", "", true }, { "", "<read 4757>\r\n<temp 24.5>\r\n", "<temp 24.5>\r\n", false }
    } << 0;
    QTest::newRow("late line arrives before the next command") << Exchanges { { "", "", "", true },
        { "<read 4757>\r\n", "<temp 24.5>\r\n", "<temp 24.5>\r\n", false } }
                                                               << 0;
    QTest::newRow("always late: every command gives up, none takes another's value")
        << Exchanges { { "", "", "", true }, { "", "<read 4757>\r\n", "", true },
               { "", "<temp 24.49>\r\n", "", true }, { "", "<baseline 250>\r\n", "", true } }
        << 1;
    QTest::newRow("a device that catches up answers all owed lines at once")
        << Exchanges { { "", "", "", true }, { "", "", "", true },
               { "", "<read 1>\r\n<temp 2>\r\n<serial 1042>\r\n", "<serial 1042>\r\n", false } }
        << 0;
    QTest::newRow("a late line split across exchanges")
        << Exchanges { { "", "", "", true }, { "", "<read 47", "", true },
               { "", "57>\r\n<temp 24.5>\r\n<zero 3>\r\n", "<zero 3>\r\n", false } }
        << 0;
    QTest::newRow("unasked input before a command in step is dropped") << Exchanges {
        { "<boot 1>\r\nnoise", "<device SIPM-A1>\r\n", "<device SIPM-A1>\r\n", false }
    } << 0;
    QTest::newRow(
        "reply without line end is taken at the time-out; its late line end is not a reply")
        << Exchanges { { "", "<read 55>", "<read 55>", true },
               { "", "\r\n<read 56>\r\n", "<read 56>\r\n", false } }
        << 0;
    QTest::newRow("a device that never ends its lines still answers every command") << Exchanges {
        { "", "<read 55>", "<read 55>", true }, { "", "<read 56>", "<read 56>", true }
    } << 0;
    QTest::newRow("a reply cut short is taken, and the rest of its line is not the next reply")
        << Exchanges { { "", "<read 9", "<read 9", true },
               { "", "87>\r\n<temp 1.5>\r\n", "<temp 1.5>\r\n", false } }
        << 0;
}

void TestReplyStream::repliesGoToTheirOwnCommands()
{
    QFETCH(Exchanges, exchanges);
    QFETCH(int, owedAfter);

    ReplyStream stream;
    for (const Exchange &exchange : exchanges) {
        stream.append(exchange.before);
        stream.beginExchange();
        stream.append(exchange.during);
        const std::optional<QByteArray> line = stream.takeReply();
        QCOMPARE(line.has_value(), !exchange.timedOut);
        QCOMPARE(line ? *line : stream.giveUp(), exchange.reply);
    }
    QCOMPARE(stream.owedLines(), owedAfter);
}

QTEST_GUILESS_MAIN(TestReplyStream)
#include "tst_replystream.moc"
