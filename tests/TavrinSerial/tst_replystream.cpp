/*
 * Checks that ReplyStream gives each command only its own reply line, even when input is timed
 * out, late, split, unended, cut short, overlong or unasked. Each data row is a list of exchanges
 * run in order on one stream. For each exchange, the bytes that came before are appended,
 * beginExchange gets the reply word expected for the command, the bytes that came during are
 * appended, and then takeReply is tried, with giveUp used when it yields nothing. After the last
 * exchange, the stream's counts of owed and stray lines are compared with the row's numbers. A
 * second test feeds one line that never ends and checks that the buffer stays capped.
 */
#include "StrictTest.h"

#include "ReplyStream.h"

#include <QTest>

using Status = ReplyLine::Status;

// One exchange as the serial link runs it: input that came before the command,
// the command going out, then input until a reply line or the read time-out.
struct Exchange
{
    // The stream never sees this text itself, only the reply word that expected_reply_word derives
    // from it.
    QByteArray command;
    // Appended before beginExchange: the tail of earlier replies, or input nobody asked for.
    QByteArray before;
    // Appended after beginExchange, before the reply is taken or given up.
    QByteArray during;
    // The reply the command gets: its line, or at the time-out what of it came.
    QByteArray reply;
    // The status the taken or given-up line must carry; rows that leave it out expect Complete.
    Status status = Status::Complete;
};
using Exchanges = QList<Exchange>;
// Registers the list type so addColumn and QFETCH can carry it as one cell.
Q_DECLARE_METATYPE(Exchanges)

namespace {

// A framed read reply of twice MAX_REPLY_LENGTH digits plus its line end, so it is too long
// wherever it lands; rows cut it at byte 5000 to leave it unfinished at a time-out.
const QByteArray tooLongLine = "<read " + QByteArray(2 * MAX_REPLY_LENGTH, '7') + ">\r\n";

} // namespace

class TestReplyStream : public StrictTest
{
    Q_OBJECT

private slots:
    void repliesGoToTheirOwnCommands_data();
    void repliesGoToTheirOwnCommands();
    void endlessBytesStayBounded();
};

void TestReplyStream::repliesGoToTheirOwnCommands_data()
{
    QTest::addColumn<Exchanges>("exchanges");
    // owedAfter is owedLines() and strayAfter is strayLines(), both read once every exchange of
    // the row has run.
    QTest::addColumn<int>("owedAfter");
    QTest::addColumn<int>("strayAfter");

    QTest::newRow("in step") << Exchanges {
        { "<read>", "", "<read 987>\r\n", "<read 987>\r\n" },
        { "<temp?>", "", "<temp 24.5>\r\n", "<temp 24.5>\r\n" },
    } << 0 << 0;
    // The NoReply leaves one line owed; the <read 4757> that comes in the next exchange pays that
    // debt and counts neither as temp's reply nor as a stray.
    QTest::newRow("late once: the late line goes, the next command gets its own") << Exchanges {
        { "<read>", "", "", "", Status::NoReply },
        { "<temp?>", "", "<read 4757>\r\n<temp 24.5>\r\n", "<temp 24.5>\r\n" },
    } << 0 << 0;
    QTest::newRow("late line arrives before the next command") << Exchanges {
        { "<read>", "", "", "", Status::NoReply },
        { "<temp?>", "<read 4757>\r\n", "<temp 24.5>\r\n", "<temp 24.5>\r\n" },
    } << 0 << 0;
    // Each exchange receives only the previous command's late line, so each one gives up and the
    // debt moves on; after serial gives up, serial's own line is still owed, hence owedAfter 1.
    QTest::newRow("always late: every command gives up, none takes another's value") << Exchanges {
        { "<read>", "", "", "", Status::NoReply },
        { "<temp?>", "", "<read 4757>\r\n", "", Status::NoReply },
        { "<baseline?>", "", "<temp 24.49>\r\n", "", Status::NoReply },
        { "<serial?>", "", "<baseline 250>\r\n", "", Status::NoReply },
    } << 1 << 0;
    // Two NoReply exchanges leave two lines owed; the third exchange's input pays both in order
    // before serial takes its own.
    QTest::newRow("a device that catches up answers all owed lines at once") << Exchanges {
        { "<read>", "", "", "", Status::NoReply },
        { "<temp?>", "", "", "", Status::NoReply },
        { "<serial?>", "", "<read 1>\r\n<temp 2>\r\n<serial 1042>\r\n", "<serial 1042>\r\n" },
    } << 0 << 0;
    // The owed read line arrives in two pieces, so temp gets nothing; the rest of the read line,
    // then the temp line, pay both debts before zero takes <zero 3>.
    QTest::newRow("a late line split across exchanges") << Exchanges {
        { "<read>", "", "", "", Status::NoReply },
        { "<temp?>", "", "<read 47", "", Status::NoReply },
        { "<zero>", "", "57>\r\n<temp 24.5>\r\n<zero 3>\r\n", "<zero 3>\r\n" },
    } << 0 << 0;
    // The row expects two strays: the finished <boot 1> line and the unended noise, which must not
    // join onto the device reply.
    QTest::newRow("unasked input before a command in step is dropped") << Exchanges {
        { "<device?>", "<boot 1>\r\nnoise", "<device SIPM-A1>\r\n", "<device SIPM-A1>\r\n" },
    } << 0 << 2;
    // Empty lines and a lone carriage return are dropped without raising strayAfter.
    QTest::newRow("blank lines before a command are dropped, not counted") << Exchanges {
        { "<read>", "\r\n\r", "<read 5>\r\n", "<read 5>\r\n" },
    } << 0 << 0;
    // giveUp returns the unended reply as WithoutLineEnd; the \r\n that comes next only closes
    // that old line and is not taken as the second read's reply.
    QTest::newRow(
        "reply without line end is taken at the time-out; its late line end is not a reply")
        << Exchanges {
               { "<read>", "", "<read 55>", "<read 55>", Status::WithoutLineEnd },
               { "<read>", "", "\r\n<read 56>\r\n", "<read 56>\r\n" },
           }
        << 0 << 0;
    QTest::newRow("a device that never ends its lines still answers every command") << Exchanges {
        { "<read>", "", "<read 55>", "<read 55>", Status::WithoutLineEnd },
        { "<read>", "", "<read 56>", "<read 56>", Status::WithoutLineEnd },
    } << 0 << 0;
    // CutShort marks a partial reply; in the next exchange the 87>\r\n that finishes it must be
    // skipped before temp's line.
    QTest::newRow("a reply cut short is no value, and the rest of its line is not the next reply") << Exchanges {
        { "<read>", "", "<read 9", "<read 9", Status::CutShort },
        { "<temp?>", "", "87>\r\n<temp 1.5>\r\n", "<temp 1.5>\r\n" },
    } << 0 << 0;
    // The rest of the cut reply arrives as whole input before the next command and is dropped
    // without counting as a stray.
    QTest::newRow("a reply cut short arriving whole before the next command is dropped") << Exchanges {
        { "<read>", "", "<read 9", "<read 9", Status::CutShort },
        { "<read>", "87>\r\n", "<read 5>\r\n", "<read 5>\r\n" },
    } << 0 << 0;
    // Lines bearing another query's word ahead of the answer are strays, including <TEMP 30.00>
    // ahead of read, so strayAfter is 2.
    QTest::newRow("a line naming another query before the answer is dropped") << Exchanges {
        { "<temp?>", "", "<read 777>\r\n<temp 24.5>\r\n", "<temp 24.5>\r\n" },
        { "<read>", "", "<TEMP 30.00>\r\n<read 5>\r\n", "<read 5>\r\n" },
    } << 0 << 2;
    // A reply bearing another command's word comes back as OtherCommand rather than leaving a line
    // owed, so the next commands stay in step; the last exchange's leading \r\n only ends the
    // unended <zero 5>.
    QTest::newRow("answered only with another command's word: no value, still in step") << Exchanges {
        { "<read>", "", "<baseline 31>\r\n", "<baseline 31>\r\n", Status::OtherCommand },
        { "<temp?>", "", "<temp 24.5>\r\n", "<temp 24.5>\r\n" },
        { "<read>", "", "<zero 5>", "<zero 5>", Status::OtherCommand },
        { "<read>", "", "\r\n<read 6>\r\n", "<read 6>\r\n" },
    } << 0 << 1;
    // Rows expect words the protocol does not name, other letter case, a colon form and Invalid
    // Command all to count as the answer.
    QTest::newRow("reply words the protocol does not name, or in other letter case, answer") << Exchanges {
        { "<read>", "", "<cnt 5>\r\n", "<cnt 5>\r\n" },
        { "<temp?>", "", "<Temp 25>\r\n", "<Temp 25>\r\n" },
        { "<serial?>", "", "<serial:1042>\r\n", "<serial:1042>\r\n" },
        { "<tcomp?>", "", "<Invalid Command>\r\n", "<Invalid Command>\r\n" },
    } << 0 << 0;
    // Rows expect zero and setter commands to take a reply with any word, even another command's,
    // as Complete.
    QTest::newRow("setters and zeroing take any word") << Exchanges {
        { "<zero>", "", "<baseline 4980>\r\n", "<baseline 4980>\r\n" },
        { "<baseline -150>", "", "<read -150>\r\n", "<read -150>\r\n" },
        { "<precision 2>", "", "<tcomp 2>\r\n", "<tcomp 2>\r\n" },
    } << 0 << 0;
    // Only the first read line is the answer; the second counts as the one stray, and the empty
    // line is not counted.
    QTest::newRow("lines beyond the answer are dropped") << Exchanges {
        { "<read>", "", "<read 1>\r\n<read 777>\r\n\r\n", "<read 1>\r\n" },
        { "<temp?>", "", "<temp 2>\r\n", "<temp 2>\r\n" },
    } << 0 << 1;
    // The reply is the first MAX_REPLY_LENGTH bytes with status TooLong; the rest of that line is
    // skipped, so temp still gets its own.
    QTest::newRow("a line too long is no value; the next command gets its own") << Exchanges {
        { "<read>", "", tooLongLine, tooLongLine.left(MAX_REPLY_LENGTH), Status::TooLong },
        { "<temp?>", "", "<temp 2>\r\n", "<temp 2>\r\n" },
    } << 0 << 0;
    // Only 5000 bytes have come when the exchange gives up; the next exchange must throw away the
    // remainder up to its line end before it takes <read 3>.
    QTest::newRow("a line too long under way at the time-out owes the rest of its line") << Exchanges {
        { "<read>", "", tooLongLine.left(5000), tooLongLine.left(MAX_REPLY_LENGTH),
            Status::TooLong },
        { "<read>", "", tooLongLine.mid(5000) + "<read 3>\r\n", "<read 3>\r\n" },
    } << 0 << 0;
    // The long line began before the command, so it is skipped whole and counts as the one stray.
    QTest::newRow("a line too long begun before the command is not its reply") << Exchanges {
        { "<read>", tooLongLine.left(5000), tooLongLine.mid(5000) + "<read 3>\r\n",
            "<read 3>\r\n" },
    } << 0 << 1;
}

void TestReplyStream::repliesGoToTheirOwnCommands()
{
    QFETCH(Exchanges, exchanges);
    QFETCH(int, owedAfter);
    QFETCH(int, strayAfter);

    // One stream serves the whole row, so debts and partial lines carry from one exchange to the
    // next.
    ReplyStream stream;
    for (const Exchange &exchange : exchanges) {
        stream.append(exchange.before);
        stream.beginExchange(expected_reply_word(exchange.command));
        stream.append(exchange.during);
        const std::optional<ReplyLine> taken = stream.takeReply();
        // giveUp stands in for the read time-out and returns whatever part of the reply came, with
        // its status.
        const ReplyLine line = taken ? *taken : stream.giveUp();
        QCOMPARE(line.status, exchange.status);
        QCOMPARE(line.bytes, exchange.reply);
    }
    QCOMPARE(stream.owedLines(), owedAfter);
    QCOMPARE(stream.strayLines(), quint64(strayAfter));
}

void TestReplyStream::endlessBytesStayBounded()
{
    ReplyStream stream;
    stream.beginExchange(QStringLiteral("read"));
    // 160 chunks of 64 KiB make 10 MiB of digits with no line end, far past MAX_REPLY_LENGTH.
    const QByteArray chunk(64 * 1024, '1');
    stream.append("<read ");
    for (int i = 0; i < 160; ++i) {
        stream.append(chunk);
        QVERIFY(!stream.takeReply());
        // The buffer has to stay capped while the line goes on, not grow with it.
        QVERIFY(stream.bufferedBytes() <= MAX_REPLY_LENGTH);
    }
    QCOMPARE(stream.giveUp().status, Status::TooLong);

    // Later exchanges get nothing of their own while the line goes on, and the late
    // replies once it ends.
    stream.beginExchange(QStringLiteral("temp"));
    stream.append(chunk);
    // temp's exchange only sees more of the same line, so it also gives up with TooLong.
    QCOMPARE(stream.giveUp().status, Status::TooLong);
    stream.beginExchange(QStringLiteral("read"));
    // The line ends, <temp 1> pays the line owed to temp, and <read 2> is left as this read's
    // reply.
    stream.append(chunk + "\r\n<temp 1>\r\n<read 2>\r\n");
    const std::optional<ReplyLine> reply = stream.takeReply();
    QVERIFY(reply);
    QCOMPARE(reply->bytes, QByteArray("<read 2>\r\n"));
    QCOMPARE(stream.owedLines(), 0);
}

QTEST_GUILESS_MAIN(TestReplyStream)
#include "tst_replystream.moc"
