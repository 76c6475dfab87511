#pragma once

#include "SimulatedSensor.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

// A photodetector on a pseudo-terminal. Clients open portName() like any serial
// port and send framed commands ("<read>", "<baseline -150>", ...); every command
// is answered with one line "<word values...>\r\n" from a thread of its own until
// the object is destroyed or the device vanishes. Faults and delays can be switched
// on from any thread.
class VirtualPhotodetector
{
public:
    enum class Fault { None, Silent, Garbage, InvalidUtf8, InvalidCommand };

    struct Identity
    {
        QString productId = QStringLiteral("SIPM-A1");
        qint64 serialNumber = 1042;
        QString firmware = QStringLiteral("1.2.0");
    };

    VirtualPhotodetector();
    explicit VirtualPhotodetector(Identity identity);
    ~VirtualPhotodetector();

    VirtualPhotodetector(const VirtualPhotodetector &) = delete;
    VirtualPhotodetector &operator=(const VirtualPhotodetector &) = delete;

    // False when no pseudo-terminal could be opened.
    bool isValid() const { return m_valid; }
    QString portName() const { return m_portName; }
    bool hasVanished() const { return m_vanished; }
    // The line speed the client had set when the last command came in, in baud
    // (-1 before any command, or for a speed not listed).
    int lineSpeed() const;

    void setIdentity(const Identity &identity);
    void setFault(Fault fault);
    void setReplyDelay(std::chrono::milliseconds delay);
    void setZeroDuration(std::chrono::milliseconds duration);
    // Closes the port for good once `replies` more replies were delivered.
    void vanishAfter(int replies);
    // Stops answering, the port still open, once `replies` more replies were delivered.
    void fallSilentAfter(int replies);
    // Replaces the reply line to one command, given without brackets ("serial?");
    // "\r\n" is added unless the reply already ends in a line feed.
    void setReply(const QString &command, const QString &reply);
    // Replies to one command with exactly these bytes, line feed or not.
    void setRawReply(const QString &command, const QByteArray &bytes);
    // Replies to the next commands of this kind with these lines, one each, in order;
    // then as before.
    void queueReplies(const QString &command, const QStringList &replies);
    // Replies to the next command of this kind with head, and sends tail `gap` later;
    // the replies to later commands follow the tail.
    void queueSplitReply(const QString &command, const QByteArray &head, const QByteArray &tail,
        std::chrono::milliseconds gap);
    void clearReplies();

    // Sends `line` unasked, linesPerSecond times a second, whatever the client is
    // doing; 0 stops it.
    void sendUnasked(const QByteArray &line, int linesPerSecond);
    int unaskedLinesSent() const;
    // From now on sends bytes without a line end, without end, as fast as the client
    // takes them; commands are no longer answered.
    void sendEndlessLine();
    // Every byte sent so far, replies, unasked lines and endless line together.
    qint64 bytesSent() const;

    // The light's steps and pulses; on by default. Off leaves a steady dark level.
    void setLightShow(bool on);
    // The standard deviation of a count's noise at the present precision.
    double noiseWidth() const;

    // Whether the commands and bytes received are kept for the two calls below; on
    // by default. A simulator that answers for hours turns it off, as the history
    // grows with every command.
    void setKeepingHistory(bool keep);
    // Every framed command in the order of arrival, e.g. "<baseline -150>".
    QStringList commandsReceived() const;
    // Every byte received, framed or not.
    QByteArray bytesReceived() const;
    // Forgets the commands and the bytes received so far.
    void clearCommandsReceived();
    // When each whole reply to "<read>" was about to be written to the line, in order:
    // the stand-in's own record of when every reading was answered.
    std::vector<std::chrono::steady_clock::time_point> readRepliesSent() const;
    // Commands whose bytes were mixed with the start of another command.
    int interleavedCommands() const;

    int baseline() const;
    int precision() const;
    bool tempCompensation() const;

private:
    struct PendingCommand
    {
        QString text;
        bool interleaved = false;
        std::chrono::steady_clock::time_point due;
        // The rest of a split reply, sent as it is instead of an answer.
        std::optional<QByteArray> tail;
    };

    struct SplitReply
    {
        QByteArray head;
        QByteArray tail;
        std::chrono::milliseconds gap;
    };

    bool openTerminal();
    void closeTerminal();
    void hangUp();
    void wake() const;
    void serve();
    void readCommands();
    void frameByte(char byte);
    void acceptCommand(const QByteArray &framed, bool interleaved);
    void sendDueReplies();
    void sendDueUnasked();
    void sendEndlessBytes();
    void send(const QByteArray &bytes);
    bool lastReplyCollected();
    int currentLineSpeed() const;
    std::optional<int> pollTimeoutMs() const;

    std::optional<SplitReply> takeSplitReply(const PendingCommand &command);
    QByteArray replyTo(const PendingCommand &command);
    QByteArray faultReply(const QString &inner);
    QByteArray protocolReply(const QString &inner);
    QByteArray garbageLine();
    QByteArray invalidCommandLine();

    int m_master = -1;
    int m_slave = -1;
    int m_wakePipe[2] = { -1, -1 };
    bool m_valid = false;
    QString m_portName;
    std::atomic_bool m_stop = false;
    std::atomic_bool m_vanished = false;

    mutable std::mutex m_mutex;
    Identity m_identity;
    SimulatedSensor m_sensor;
    std::mt19937 m_random;
    Fault m_fault = Fault::None;
    std::chrono::milliseconds m_replyDelay { 0 };
    std::chrono::milliseconds m_zeroDuration { 1000 };
    std::optional<int> m_repliesBeforeVanishing;
    std::optional<int> m_repliesBeforeSilence;
    std::optional<std::chrono::steady_clock::time_point> m_vanishingSince;
    bool m_lastReplySeenWaiting = false;
    bool m_vanishNow = false;
    QHash<QString, QByteArray> m_replies;
    QHash<QString, std::deque<QByteArray>> m_queuedReplies;
    QHash<QString, std::deque<SplitReply>> m_splitReplies;
    QByteArray m_unaskedLine;
    std::chrono::nanoseconds m_unaskedInterval { 0 };
    std::chrono::steady_clock::time_point m_nextUnasked;
    int m_unaskedSent = 0;
    bool m_endlessLine = false;
    qint64 m_bytesSent = 0;
    bool m_keepingHistory = true;
    QStringList m_commandsReceived;
    std::vector<std::chrono::steady_clock::time_point> m_readRepliesSent;
    QByteArray m_bytesReceived;
    int m_interleaved = 0;
    int m_lineSpeed = -1;
    int m_invalidCommandCase = 0;

    // Owned by the serving thread only.
    QByteArray m_openCommand;
    bool m_openCommandMixed = false;
    std::deque<PendingCommand> m_pending;

    std::thread m_thread;
};
