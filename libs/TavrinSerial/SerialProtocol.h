#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What one exchange received for its command.
struct ReplyLine
{
    // The reply's bytes, line end included; empty when nothing came.
    QByteArray bytes;
    // The read time-out ran out before a line feed ended the reply.
    bool timed_out = false;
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

// The reply to the framed command. Throws InvalidResponseError when no reply of its
// own came (caused by ReplyTimeoutError), when the bytes are not UTF-8 text or hold
// no word, and CommandError when the device calls the command invalid, in any
// letter case.
Reply parse_reply(const ReplyLine &line, const QByteArray &framed);
