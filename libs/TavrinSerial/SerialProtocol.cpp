/*
 * Turns commands into framed bytes, and reply lines into checked text and numbers. frame_command
 * builds what goes out. expected_reply_word and names_another_command let the port's reader tell a
 * command's own reply from one meant for another command. parse_reply turns a received ReplyLine
 * into a Reply, or throws an error with the cause nested inside it. reply_integer and reply_real
 * read values out of the reply's words. The helpers share one notion of a reply's text: blanks and
 * '<' stripped from both ends, then cut at the first '>'.
 */
#include "SerialProtocol.h"

#include "CommandError.h"
#include "InvalidResponseError.h"
#include "ReplyTimeoutError.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// UTF-8 text with every byte that is not part of a valid sequence written as
// \xNN, so an undecodable reply can still be shown.
QString escapedText(const QByteArray &bytes)
{
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the sequence's length: below 0x80 one byte, from 0xF0 four, from
        // 0xE0 three, anything else two. A stray continuation byte is therefore given two and then
        // fails the check below.
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const QByteArray sequence = bytes.mid(i, length);
        // A sequence cut off by the end of the bytes, or one that is not valid, is written as its
        // lead byte alone, and the scan goes on at the next byte.
        if (sequence.size() == length && QUtf8StringView(sequence).isValidUtf8()) {
            text += QString::fromUtf8(sequence);
            i += length;
        } else {
            text += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return text;
}

// Every command word of the protocol; a query's reply carries its own.
const QSet<QString> &protocolWords()
{
    static const QSet<QString> words { QStringLiteral("read"), QStringLiteral("temp"),
        QStringLiteral("device"), QStringLiteral("serial"), QStringLiteral("firmware"),
        QStringLiteral("precision"), QStringLiteral("tcomp"), QStringLiteral("baseline"),
        QStringLiteral("zero") };
    return words;
}

// "<read 987>\r\n" gives "read 987".
QString replyText(const QString &decoded)
{
    // '<' is stripped repeatedly from both ends, so "<<temp 24.80>" still gives "temp 24.80".
    // Whatever follows the first '>' is dropped.
    QString text = decoded.trimmed();
    while (text.startsWith(u'<'))
        text.remove(0, 1);
    while (text.endsWith(u'<'))
        text.chop(1);
    const qsizetype close = text.indexOf(u'>');
    return close < 0 ? text : text.left(close);
}

QStringList wordsOf(const QString &text)
{
    static const QRegularExpression blanks(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(blanks, Qt::SkipEmptyParts);
}

// The text's first word as the protocol spells command words: lower case, without
// the query's "?".
QString commandWord(const QString &text)
{
    const QString reply = replyText(text);
    const auto blank
        = std::find_if(reply.cbegin(), reply.cend(), [](QChar c) { return c.isSpace(); });
    // Takes the reply text up to its first blank, so "<TEMP? 24.80>" gives "temp". A reply with no
    // text gives an empty word.
    QString word = reply.first(blank - reply.cbegin()).toLower();
    if (word.endsWith(u'?'))
        word.chop(1);
    return word;
}

template <typename Error, typename Cause>
[[noreturn]] void raise(const QString &message, const Cause &cause)
{
    // Throwing the cause and catching it makes it the current exception. std::throw_with_nested
    // then stores it inside the Error it throws, where std::rethrow_if_nested can reach it.
    try {
        throw cause;
    } catch (...) {
        std::throw_with_nested(Error(message));
    }
}

// Why a reply the link could not take as this command's answer is none.
QString refusal(ReplyLine::Status status)
{
    switch (status) {
    case ReplyLine::Status::CutShort:
        return QStringLiteral("The reply was cut short: neither its line end nor its closing "
                              "'>' came before the read time-out");
    case ReplyLine::Status::OtherCommand:
        return QStringLiteral("The reply names another command: the device is out of step");
    case ReplyLine::Status::TooLong:
        return QStringLiteral("The reply line is longer than %1 bytes").arg(MAX_REPLY_LENGTH);
    // parse_reply goes on to read these statuses, or handles them itself before this point, so
    // they give an empty reason.
    case ReplyLine::Status::Complete:
    case ReplyLine::Status::WithoutLineEnd:
    case ReplyLine::Status::NoReply:
        break;
    }
    return {};
}

} // namespace

QByteArray frame_command(const QString &command, const QStringList &arguments)
{
    QString framed = u'<' + command;
    // A "?" anywhere among the arguments makes the command a query and drops every other argument.
    // Otherwise null arguments are skipped, so ("baseline", {"-150"}) gives "<baseline -150>".
    if (arguments.contains(QStringLiteral("?"))) {
        framed += u'?';
    } else {
        for (const QString &argument : arguments) {
            if (!argument.isNull())
                framed += u' ' + argument;
        }
    }
    return (framed + u'>').toUtf8();
}

QString expected_reply_word(const QByteArray &framed)
{
    const QStringList words = wordsOf(replyText(QString::fromUtf8(framed)));
    if (words.size() != 1)
        return {};
    const QString command = commandWord(words.first());
    // "read" is a query without a "?". "<zero>" is one word but neither a "?" query nor "read", so
    // it gets no expected word. "<foo?>" gets none either, because foo is not a protocol word.
    const bool query = words.first().endsWith(u'?') || command == QLatin1String("read");
    return query && protocolWords().contains(command) ? command : QString();
}

bool names_another_command(const QByteArray &line, const QString &expected_word)
{
    if (expected_word.isEmpty())
        return false;
    const QString word = commandWord(QString::fromUtf8(line));
    // With "temp" expected, "<read 987>" names another command, but "<Invalid Command>" does not,
    // because "invalid" is no protocol word.
    return word != expected_word && protocolWords().contains(word);
}

Reply parse_reply(const ReplyLine &line, const QByteArray &framed)
{
    const QString command = QString::fromUtf8(framed);
    const auto responseError = [&command](const QString &response) {
        return QStringLiteral("Response error: command = %1; response = %2").arg(command, response);
    };
    const QByteArray &bytes = line.bytes;
    // The checks run in a fixed order: no reply, a refused status, bytes that are not UTF-8, no
    // words, and last the device's invalid-command answer. A WithoutLineEnd line is read like a
    // Complete one.
    if (line.status == ReplyLine::Status::NoReply)
        raise<InvalidResponseError>(responseError(QString()),
            ReplyTimeoutError(QStringLiteral("No reply before the read time-out")));
    if (const QString reason = refusal(line.status); !reason.isEmpty())
        raise<InvalidResponseError>(
            responseError(replyText(escapedText(bytes.left(64)))), InvalidValueError(reason));
    if (!QUtf8StringView(bytes).isValidUtf8()) {
        const QString escaped = escapedText(bytes);
        raise<InvalidResponseError>(responseError(replyText(escaped)),
            InvalidValueError(
                QStringLiteral("The reply is not UTF-8 text: %1").arg(escaped.trimmed())));
    }

    Reply reply;
    reply.text = replyText(QString::fromUtf8(bytes));
    reply.words = wordsOf(reply.text);
    if (reply.words.isEmpty())
        raise<InvalidResponseError>(responseError(reply.text),
            InvalidValueError(QStringLiteral("The reply holds no command word")));
    if (reply.text.toLower().contains(QLatin1String("invalid command")))
        raise<CommandError>(QStringLiteral("Invalid command: command = %1").arg(command),
            InvalidValueError(QStringLiteral("The device replied: %1").arg(reply.text)));
    return reply;
}

qint64 reply_integer(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    // toLongLong runs only on text the pattern accepts. It clears ok when the value does not fit
    // 64 bits, so "9223372036854775808" throws just as "12a" does.
    const qint64 value = form.match(trimmed).hasMatch() ? trimmed.toLongLong(&ok) : 0;
    if (!ok)
        throw InvalidValueError(QStringLiteral("Not an integer: '%1'").arg(text));
    return value;
}

double reply_real(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    bool ok = false;
    // Unlike reply_integer, the text is not trimmed, so " 1.5" is refused. "1.", ".5" and "2e-3"
    // are accepted.
    const double value = form.match(text).hasMatch() ? text.toDouble(&ok) : 0.0;
    if (!ok)
        throw InvalidValueError(QStringLiteral("Not a real number: '%1'").arg(text));
    return value;
}
