#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The longest reply line kept. The longest valid reply is tens of bytes; a longer
// line is dropped as it arrives, so that memory stays bounded whatever a device sends.
inline constexpr qsizetype MAX_REPLY_LENGTH = 4096;

// What one exchange received for its command.
struct ReplyLine
{
    enum class Status {
        // A whole line, line end included.
        Complete,
        // At the read time-out: a reply that closed its brackets but has no line end yet.
        WithoutLineEnd,
        // Nothing of its own before the read time-out.
        NoReply,
        // At the read time-out: bytes with neither their line end nor a closing ">".
        CutShort,
        // Only a line whose command word is another command of the protocol.
        OtherCommand,
        // A line longer than MAX_REPLY_LENGTH (its first bytes are kept).
        TooLong,
    };

    QByteArray bytes;
    Status status = Status::NoReply;
};

// A reply as text: white space and angle brackets around it removed and cut at the
// first ">"; its words are the reply's command word and then its values.
struct Reply
{
    QString text;
    QStringList words;
};

// "<command>"; "<command?>" when an argument is "?" (the others are dropped);
// otherwise "<command arg1 arg2>". UTF-8, with no line end.
QByteArray frame_command(const QString &command, const QStringList &arguments = {});

// The command word the reply to a framed query carries ("read" for "<read>", "temp"
// for "<temp?>"); empty for setters, "<zero>" and commands the protocol does not
// name, whose reply words are not known.
QString expected_reply_word(const QByteArray &framed);

// Whether the reply line's command word is a command of the protocol other than
// expected_word. Never for an empty expected_word, nor for a word the protocol does
// not name (an unknown firmware's spelling).
bool names_another_command(const QByteArray &line, const QString &expected_word);

// The reply to the framed command. Throws InvalidResponseError when no reply of its
// own came (caused by ReplyTimeoutError), when the reply was cut short, names another
// command, is too long, is not UTF-8 text or holds no word, and CommandError when the
// device calls the command invalid, in any letter case.
Reply parse_reply(const ReplyLine &line, const QByteArray &framed);

// A decimal integer with an optional sign, white space around it allowed;
// InvalidValueError otherwise, also when it does not fit 64 bits.
qint64 reply_integer(const QString &text);
// A decimal number with optional sign, fraction and exponent; InvalidValueError otherwise.
double reply_real(const QString &text);
