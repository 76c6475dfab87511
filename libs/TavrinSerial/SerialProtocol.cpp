#include "SerialProtocol.h"

#include "CommandError.h"
#include "InvalidResponseError.h"
#include "ReplyTimeoutError.h"

#include <QRegularExpression>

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
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const QByteArray sequence = bytes.mid(i, length);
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

// "<read 987>\r\n" gives "read 987".
QString replyText(const QString &decoded)
{
    QString text = decoded.trimmed();
    while (text.startsWith(u'<'))
        text.remove(0, 1);
    while (text.endsWith(u'<'))
        text.chop(1);
    const qsizetype close = text.indexOf(u'>');
    return close < 0 ? text : text.left(close);
}

template <typename Error, typename Cause>
[[noreturn]] void raise(const QString &message, const Cause &cause)
{
    try {
        throw cause;
    } catch (...) {
        std::throw_with_nested(Error(message));
    }
}

} // namespace

QByteArray frame_command(const QString &command, const QStringList &arguments)
{
    QString framed = u'<' + command;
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

Reply parse_reply(const ReplyLine &line, const QByteArray &framed)
{
    const QString command = QString::fromUtf8(framed);
    const auto responseError = [&command](const QString &response) {
        return QStringLiteral("Response error: command = %1; response = %2").arg(command, response);
    };
    const QByteArray &bytes = line.bytes;
    if (bytes.isEmpty() && line.timed_out)
        raise<InvalidResponseError>(responseError(QString()),
            ReplyTimeoutError(QStringLiteral("No reply before the read time-out")));
    if (!QUtf8StringView(bytes).isValidUtf8()) {
        const QString escaped = escapedText(bytes);
        raise<InvalidResponseError>(responseError(replyText(escaped)),
            InvalidValueError(
                QStringLiteral("The reply is not UTF-8 text: %1").arg(escaped.trimmed())));
    }

    Reply reply;
    reply.text = replyText(QString::fromUtf8(bytes));
    static const QRegularExpression blanks(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    reply.words = reply.text.split(blanks, Qt::SkipEmptyParts);
    if (reply.words.isEmpty())
        raise<InvalidResponseError>(responseError(reply.text),
            InvalidValueError(QStringLiteral("The reply holds no command word")));
    if (reply.text.toLower().contains(QLatin1String("invalid command")))
        raise<CommandError>(QStringLiteral("Invalid command: command = %1").arg(command),
            InvalidValueError(QStringLiteral("The device replied: %1").arg(reply.text)));
    return reply;
}
