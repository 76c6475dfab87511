#pragma once

#include "BrokerAddress.h"
#include "ReadingRow.h"
#include "measurement/ReadingOutput.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

struct mosquitto;

// Publishes every reading it is given to an MQTT broker, as one JSON object on
// "{prefix}/{device}/readings", and keeps a retained "{prefix}/{device}/status" that says
// "online" while it is connected and "offline" after it (the broker's last will says so
// when the program dies).
//
// publish() only queues: a thread of the publisher's own connects, hands the readings to
// the broker in order, and reconnects after a loss, waiting longer after each failed try.
// At most `capacity` readings wait for the broker; when one more comes, the oldest waiting
// reading is dropped and counted. A broker that refuses the login, or whose certificate
// does not verify at the first connection, ends the publishing.
//
// Every reading given to publish() is counted exactly once: published, dropped or
// waiting. At QoS 1 a reading the broker has not acknowledged stays with the client
// library across a lost connection and is sent again after it. At QoS 0 a reading counts
// as published once it is written to the connection; one handed to the library and not
// yet written when the connection breaks is gone and counted as dropped. What a broken
// connection took after it was written (in the network's or the broker's buffers) QoS 0
// cannot know.
//
// publish() and the counts may be used from any thread; everything else belongs to the
// thread the publisher lives in, which needs a running event loop for the signals.
class ReadingPublisher : public QObject, public ReadingOutput
{
    Q_OBJECT

public:
    // About six and a half minutes of readings at a real detector's rate; about 5 MB.
    static constexpr qsizetype QUEUE_CAPACITY = 100000;
    // Readings handed to the broker and not yet acknowledged.
    static constexpr int IN_FLIGHT = 100;
    static constexpr std::chrono::milliseconds FIRST_RETRY { 1000 };
    static constexpr std::chrono::milliseconds LONGEST_RETRY { 30000 };
    // A connection that has no answer from the broker by then is given up and tried again.
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT { 15000 };
    static constexpr int KEEP_ALIVE_S = 30;
    // The longest topic MQTT allows, in UTF-8 bytes.
    static constexpr qsizetype MAX_TOPIC_BYTES = 65535;

    // The device whose readings are published: it names the topics.
    struct Device
    {
        QString product_id;
        qint64 serial_number = 0;
        QString firmware;
    };

    struct Settings
    {
        BrokerAddress broker;
        int qos = 1;
        // A private CA's certificates for mqtts://; empty for the system's CAs.
        QString ca_file;
        qsizetype capacity = QUEUE_CAPACITY;
    };

    enum class State { Connecting, Connected, Away, Refused, Stopped };
    Q_ENUM(State)

    ReadingPublisher(Settings settings, Device device, QObject *parent = nullptr);
    // Stops without waiting for the broker.
    ~ReadingPublisher() override;

    // Starts connecting. Throws InvalidValueError when the settings cannot be used (a QoS
    // other than 0 or 1, a CA file the TLS library refuses, a topic that is no valid MQTT
    // topic) and FileAccessError for a CA file that cannot be read or is not a regular
    // file of at most InputFile::MAX_CA_FILE_BYTES.
    void start();
    // Queues the reading with its own number and time; cheap. Ignored before start and
    // after stop.
    void publish(const Reading &reading);
    // As publish(); events are written to the other outputs, not published.
    void take(const Reading &reading) override { publish(reading); }
    void takeEvent(const QString &, const Stamp &) override { }
    // The elapsed times count from `start` instead of the publisher's own start, so that
    // they match the other outputs of a run.
    void setRunStart(std::chrono::steady_clock::time_point start);
    // Lets the thread deliver what waits for up to `patience`, say "offline" and
    // disconnect; `stopped` follows. Returns at once.
    void stop(std::chrono::milliseconds patience);
    // Stops, if not asked yet, and waits until the thread has ended.
    void wait(std::chrono::milliseconds patience = {});

    // "topic prefix/device id", e.g. "velmora/SIPM-A1-1042".
    QString topicRoot() const { return m_topicRoot; }
    QString readingsTopic() const { return m_topicRoot + QStringLiteral("/readings"); }
    QString statusTopic() const { return m_topicRoot + QStringLiteral("/status"); }
    const BrokerAddress &broker() const { return m_settings.broker; }

    State state() const { return m_state; }
    // Readings the broker has acknowledged (at QoS 0: written to the connection).
    qint64 published() const;
    // Readings queued, or handed to the connection and not yet acknowledged.
    qint64 waiting() const;
    // Readings given up: dropped because the queue was full, and at QoS 0 those a broken
    // connection took before they were written to it.
    qint64 dropped() const;

    // A device id fit for one topic level: '/', '+', '#', control characters and Unicode
    // non-characters become '_'.
    static QString topicLevel(const QString &text);
    // The retained status: {"state": "online", "product_id": ..., "serial_number": ...,
    // "firmware": ...}.
    static QByteArray statusJson(const QString &state, const Device &device);

signals:
    // The connection's state changed; message says why in words for the user (the
    // address with its password masked, the broker's or the network's reason, when the
    // next try comes).
    void stateChanged(ReadingPublisher::State state, const QString &message);
    // The thread has ended; `undelivered` readings never reached the broker.
    void stopped(qint64 undelivered);

private:
    struct Queued
    {
        ReadingRow row;
        qint64 seq = 0;
    };

    // Where the readings of a run are; each is in exactly one place.
    struct Counts
    {
        // With the client library, not yet acknowledged.
        qint64 handed = 0;
        qint64 published = 0;
        // Dropped from a full queue.
        qint64 dropped = 0;
        // QoS 0: taken by a broken connection before they were written, or refused by the
        // library.
        qint64 lost = 0;
    };

    // Throws InvalidValueError for a topic the broker would refuse.
    void _checkTopic(const QString &topic) const;
    // With m_mutex held.
    void _enqueue(const ReadingRow &row);
    void _run();
    bool _connectOnce(bool first);
    void _serve();
    void _handOver();
    std::optional<Queued> _takeNext();
    bool _handOne(const QByteArray &topic, const Queued &reading);
    void _hold(int mid, const Queued &reading);
    void _forgetStale(int mid);
    void _acknowledged(int mid);
    void _connectionLost();
    void _publishStatus(const QString &state);
    void _waitBeforeRetry();
    void _report(State state, const QString &message);
    bool _stopping() const;
    Counts _counts() const;
    QString _failureText(int rc) const;

    static void _onConnect(mosquitto *client, void *self, int rc);
    static void _onPublish(mosquitto *client, void *self, int mid);
    static void _onLog(mosquitto *client, void *self, int level, const char *text);

    const Settings m_settings;
    const Device m_device;
    const QString m_topicRoot;

    // Used by the publisher's thread only, once it runs.
    mosquitto *m_client = nullptr;
    std::thread m_thread;
    bool m_connected = false;
    bool m_everConnected = false;
    std::optional<QString> m_refusal;
    // What the library holds, by message id: the readings and the status messages.
    std::map<int, Queued> m_handed;
    std::set<int> m_statusMids;
    // Ids whose publish callback came while mosquitto_publish() had not yet returned them.
    std::set<int> m_sentEarly;
    bool m_inPublish = false;
    QStringList m_errorLines;
    std::chrono::milliseconds m_retryDelay = FIRST_RETRY;
    std::chrono::steady_clock::time_point m_attemptStarted;

    // Shared with publish() callers and the owner.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Queued> m_queue;
    Counts m_count;
    bool m_accepting = false;
    bool m_stopAsked = false;
    std::chrono::steady_clock::time_point m_stopDeadline;
    std::chrono::steady_clock::time_point m_started;
    bool m_runStarted = false;
    std::atomic<State> m_state = State::Stopped;
};
