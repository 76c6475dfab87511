#pragma once

#include <QByteArray>

#include <optional>

// The bytes a device sends, cut into reply lines, with the count of the lines it
// still owes for commands whose exchanges stopped waiting.
//
// The device answers every command with one line, in the order of the commands.
// So after k exchanges gave up, the next k line feeds end their late replies, and
// only the line after them answers the command now waiting. No line is ever
// handed to a command while an earlier command's line is still owed, which is
// what keeps a late reply from being taken for the answer to a later command.
class ReplyStream
{
public:
    void append(const QByteArray &bytes);

    // Before a command is written: drops the late lines that have arrived. With no
    // line owed, whatever is left was sent unasked and cannot answer the command
    // about to go out, so it goes too.
    void beginExchange();

    // The reply line, line feed included, once every owed line has gone by.
    std::optional<QByteArray> takeReply();

    // At the read time-out. With no line owed, the bytes of the reply that has begun
    // (possibly none) are the reply, and the rest of that line is owed; otherwise
    // nothing is this command's and its whole line is owed.
    QByteArray giveUp();

    int owedLines() const { return m_owed; }

private:
    void dropOwedLines();
    void dropLateLineEnd();

    QByteArray m_pending;
    int m_owed = 0;
    // A reply was taken complete but without its line end, which may still come.
    bool m_lineEndOwed = false;
};
