// The serial link's cutting of a detector's bytes into reply lines, driven the way the
// link drives it: input between exchanges, and exchanges that take a reply as pieces
// arrive or give up.

#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "ReplyStream.h"
#include "SerialProtocol.h"

#include <QStringList>

namespace {

// The command texts the stream may be told to expect; a trailing '?' marks a question.
const QStringList &commands()
{
    static const QStringList names { QStringLiteral("read"), QStringLiteral("temp?"),
        QStringLiteral("device?"), QStringLiteral("serial?"), QStringLiteral("firmware?"),
        QStringLiteral("precision?"), QStringLiteral("precision 3"), QStringLiteral("tcomp?"),
        QStringLiteral("tcomp 1"), QStringLiteral("baseline?"), QStringLiteral("baseline 250"),
        QStringLiteral("zero"), QStringLiteral("unknown?") };
    return names;
}

QByteArray framedCommand(quint8 choice)
{
    // choice modulo the 13 commands picks one: choice 14 gives "temp?".
    const QString command = commands().at(choice % commands().size());
    const QStringList words = command.split(QLatin1Char(' '));
    QStringList arguments = words.mid(1);
    QString name = words.first();
    // A question is framed as its bare name with the single argument '?': "tcomp?" becomes name
    // "tcomp" with arguments {"?"}.
    if (name.endsWith(QLatin1Char('?'))) {
        name.chop(1);
        arguments = { QStringLiteral("?") };
    }
    return frame_command(name, arguments);
}

void checkReply(const ReplyLine &reply, const QString &expected)
{
    const QByteArray &bytes = reply.bytes;
    fuzz_require(bytes.size() <= MAX_REPLY_LENGTH, "a reply is never longer than the bound",
        QString::number(bytes.size()));
    switch (reply.status) {
    case ReplyLine::Status::Complete:
        fuzz_require(bytes.endsWith('\n') && bytes.count('\n') == 1,
            "a complete reply is one line with its line end", QString::fromLatin1(bytes.toHex()));
        fuzz_require(!names_another_command(bytes, expected),
            "a complete reply never names another command", QString::fromLatin1(bytes.toHex()));
        break;
    case ReplyLine::Status::WithoutLineEnd:
        // A reply accepted without a line end must hold a '>' and no LF.
        fuzz_require(bytes.contains('>') && !bytes.contains('\n'),
            "a reply without line end has closed its brackets", QString::fromLatin1(bytes.toHex()));
        break;
    case ReplyLine::Status::CutShort:
        fuzz_require(!bytes.isEmpty() && !bytes.contains('>') && !bytes.contains('\n'),
            "a reply cut short holds neither '>' nor a line end",
            QString::fromLatin1(bytes.toHex()));
        break;
    case ReplyLine::Status::OtherCommand:
        fuzz_require(names_another_command(bytes, expected),
            "a line taken for another command's names one", QString::fromLatin1(bytes.toHex()));
        break;
    case ReplyLine::Status::TooLong:
        // A line that runs past the bound is given back as exactly its first MAX_REPLY_LENGTH
        // bytes.
        fuzz_require(bytes.size() == MAX_REPLY_LENGTH, "a too long line keeps its first bytes",
            QString::number(bytes.size()));
        break;
    case ReplyLine::Status::NoReply:
        fuzz_require(bytes.isEmpty(), "no reply holds no bytes");
        break;
    }
}

class Driver
{
public:
    explicit Driver(FuzzInput &input)
        : m_input(input)
    { }

    void run()
    {
        // Each step spends one byte on a choice. A multiple of 3 feeds a piece between exchanges,
        // and anything else runs an exchange: 6 appends, 7 exchanges.
        while (!m_input.atEnd()) {
            if (m_input.byte() % 3 == 0)
                append(m_input.piece());
            else
                exchange();
        }
    }

private:
    void append(const QByteArray &bytes)
    {
        m_stream.append(bytes);
        // m_appended counts the bytes fed since the current exchange began; checkState allows that
        // much beyond the reply bound.
        m_appended += bytes.size();
        checkState();
    }

    void exchange()
    {
        const QString expected = expected_reply_word(framedCommand(m_input.byte()));
        m_stream.beginExchange(expected);
        // Resetting after beginExchange starts the buffered-bytes allowance over for each
        // exchange.
        m_appended = 0;
        checkState();
        // pieces ranges from 0 to 4, giving one to five attempts. The first attempt takes a reply
        // from what is already buffered, and each later one appends a piece first.
        const int pieces = m_input.byte() % 5;
        for (int i = 0; i <= pieces; ++i) {
            if (i > 0)
                append(m_input.piece());
            if (const auto reply = m_stream.takeReply()) {
                checkReply(*reply, expected);
                checkState();
                return;
            }
        }
        // When no attempt yields a reply, giveUp's line must still be consistent with its status.
        checkReply(m_stream.giveUp(), expected);
        checkState();
    }

    void checkState()
    {
        fuzz_require(m_stream.owedLines() >= 0, "owed lines never go below zero");
        // m_stray holds the last count seen, so a decrease between any two checks is caught.
        fuzz_require(m_stream.strayLines() >= m_stray, "the stray line count only grows");
        m_stray = m_stream.strayLines();
        // Example: with 40 bytes appended in this exchange, holding more than MAX_REPLY_LENGTH
        // plus 40 bytes fails.
        fuzz_require(m_stream.bufferedBytes() <= MAX_REPLY_LENGTH + m_appended,
            "the bytes held stay bounded",
            QStringLiteral("%1 held, %2 appended").arg(m_stream.bufferedBytes()).arg(m_appended));
    }

    FuzzInput &m_input;
    ReplyStream m_stream;
    qsizetype m_appended = 0;
    quint64 m_stray = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (fuzz_silence_messages(), true);
    Q_UNUSED(silenced);
    FuzzInput input(data, size);
    Driver(input).run();
    return 0;
}
