#pragma once

#include "SerialProtocol.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>

// The bytes a device sends, cut into reply lines, with the count of the lines it
// still owes for commands whose exchanges stopped waiting.
//
// The device answers every command with one line, in the order of the commands.
// So after k exchanges gave up, the next k line feeds end their late replies, and
// only the line after them answers the command now waiting. No line is ever
// handed to a command while an earlier command's line is still owed, which is
// what keeps a late reply from being taken for the answer to a later command.
//
// A query's answer carries the query's own command word. A line that names another
// command of the protocol was sent unasked (or the device is out of step) and is
// dropped; so is every line beyond the one answer. A line longer than
// MAX_REPLY_LENGTH is dropped as it arrives.
class ReplyStream
{
public:
    void append(const QByteArray &bytes);

    // Before a command is written: with no line owed, whatever has arrived was sent
    // unasked and cannot answer the command about to go out, so it goes. The reply
    // must carry expected_word, if one is given.
    void beginExchange(const QString &expected_word = {});

    // The reply, once every owed line has gone by and a line that can answer has come.
    std::optional<ReplyLine> takeReply();

    // At the read time-out. With no line owed, the bytes of the reply that has begun
    // (possibly none) are the reply, and the rest of that line is owed; otherwise
    // nothing is this command's and its whole line is owed. A line naming another
    // command that came instead of a reply was the device's answer, and nothing
    // more is owed for it.
    ReplyLine giveUp();

    int owedLines() const { return m_owed; }
    // Lines with something in them that answered no command: sent unasked, naming
    // another command, or beyond a reply. A count that only grows.
    quint64 strayLines() const { return m_stray; }
    // The bytes held: at most MAX_REPLY_LENGTH for the line under way, plus the whole
    // lines of the last append that no exchange has taken yet.
    qsizetype bufferedBytes() const;

private:
    struct Line
    {
        QByteArray bytes;
        bool too_long = false;
    };

    void addToLine(const QByteArray &bytes, qsizetype from, qsizetype length);
    void endLine();
    void dropStray(const QByteArray &bytes, const char *what);
    void dropWholeLines(const char *what);

    std::deque<Line> m_lines;
    QByteArray m_partial;
    // The line under way passed MAX_REPLY_LENGTH; the rest of it is dropped.
    bool m_partialTooLong = false;
    // The too-long line under way began before the command now waiting.
    bool m_partialUnasked = false;
    int m_owed = 0;
    // A reply was taken complete but without its line end, which may still come.
    bool m_lineEndOwed = false;
    QString m_expectedWord;
    // The last line naming another command that came while the command waits.
    std::optional<QByteArray> m_otherCommandLine;
    quint64 m_stray = 0;
};
