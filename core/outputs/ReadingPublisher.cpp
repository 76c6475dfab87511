/*
 * Publishes readings to an MQTT broker through libmosquitto, on a thread of its own. start()
 * checks the settings and topics, sets up the client with its last will, login and TLS, and then
 * starts _run(), while publish() only appends to m_queue under m_mutex. _run() alternates
 * connection tries with _serve(), whose network loop runs the callbacks that set m_connected and
 * count acknowledgements. Meanwhile _handOver() moves up to IN_FLIGHT readings from the queue into
 * m_handed, keyed by message id. Counts kept under m_mutex move each reading between handed,
 * published, dropped and lost. stop() sets a deadline, and _run() ends by saying "offline",
 * disconnecting and emitting stopped.
 */
#include "ReadingPublisher.h"

#include "InvalidValueError.h"
#include "util/InputFile.h"
#include "util/LoggingFunctions.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcPublisher, "src.models.ReadingPublisher")

// How long the thread waits for the network before it looks at the queue again.
constexpr int TICK_MS = 25;
// How long a stop waits for the broker to take the "offline" status.
constexpr std::chrono::milliseconds GOODBYE_TIMEOUT { 2000 };
// The broker is busy; anything else it answers to a login is a refusal.
constexpr int CONNACK_SERVER_UNAVAILABLE = 3;

using Clock = std::chrono::steady_clock;

void initialiseLibrary()
{
    // A function-local static, so mosquitto_lib_init() runs once per process however many
    // publishers start, and C++ makes its first initialisation thread-safe; its result is not
    // looked at.
    [[maybe_unused]] static const int initialised = mosquitto_lib_init();
}

// Milliseconds as seconds with at most three significant digits, for messages: 1000 ms gives "1",
// 1500 ms gives "1.5".
QString seconds(std::chrono::milliseconds delay)
{
    return QString::number(static_cast<double>(delay.count()) / 1000.0, 'g', 3);
}

} // namespace

// Only the device part goes through topicLevel(); the prefix is kept as given and may span several
// levels. Product "A" with serial 7 and prefix "p" give "p/A-7".
ReadingPublisher::ReadingPublisher(Settings settings, Device device, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_device(std::move(device))
    , m_topicRoot(m_settings.broker.prefix + QLatin1Char('/')
          + topicLevel(
              m_device.product_id + QLatin1Char('-') + QString::number(m_device.serial_number)))
{ }

ReadingPublisher::~ReadingPublisher()
{
    // The client is destroyed only after the thread has been joined, because the thread uses it
    // until its end; the default patience of zero puts the stop deadline at the moment of the
    // call.
    wait();
    if (m_client)
        mosquitto_destroy(m_client);
}

QString ReadingPublisher::topicLevel(const QString &text)
{
    QString level;
    // Iterating by code points tests and keeps a surrogate pair as one character; each unfit code
    // point becomes one '_', so "a/b+c" gives "a_b_c".
    for (const char32_t c : text.toUcs4()) {
        const bool unfit = c == U'/' || c == U'+' || c == U'#' || BrokerAddress::unfitForTopic(c);
        level += unfit ? QStringLiteral("_") : QString::fromUcs4(&c, 1);
    }
    return level;
}

QByteArray ReadingPublisher::statusJson(const QString &state, const Device &device)
{
    const QJsonObject status { { QStringLiteral("state"), state },
        { QStringLiteral("product_id"), device.product_id },
        { QStringLiteral("serial_number"), device.serial_number },
        { QStringLiteral("firmware"), device.firmware } };
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

void ReadingPublisher::start()
{
    // Every check that can throw comes before the thread is made, so a failed start leaves no
    // thread and wait() returns at once.
    if (m_settings.qos != 0 && m_settings.qos != 1)
        throw InvalidValueError(
            QStringLiteral("The QoS must be 0 or 1, not %1.").arg(m_settings.qos));
    const BrokerAddress &broker = m_settings.broker;
    _checkTopic(statusTopic());
    _checkTopic(readingsTopic());
    // The library opens the file as it is set, and would wait there for a FIFO's writer.
    if (broker.tls && !m_settings.ca_file.isEmpty())
        InputFile::check(
            m_settings.ca_file, QStringLiteral("CA file"), InputFile::MAX_CA_FILE_BYTES);
    initialiseLibrary();
    // A client id of the library's making: two programs never push each other off.
    m_client = mosquitto_new(nullptr, true, this);
    if (!m_client)
        throw InvalidValueError(QStringLiteral("Cannot make an MQTT client."));
    mosquitto_connect_callback_set(m_client, &ReadingPublisher::_onConnect);
    mosquitto_publish_callback_set(m_client, &ReadingPublisher::_onPublish);
    mosquitto_log_callback_set(m_client, &ReadingPublisher::_onLog);
    // The library's limit sits two above the readings' own cap in _takeNext(), so the QoS 1 status
    // messages, which "handed" does not count, still find room beside a full IN_FLIGHT of
    // readings.
    mosquitto_max_inflight_messages_set(m_client, IN_FLIGHT + 2);
    const QByteArray offline = statusJson(QStringLiteral("offline"), m_device);
    // The last will is retained and sent at QoS 1, so the broker itself publishes "offline" on the
    // status topic when the connection ends without a disconnect.
    mosquitto_will_set(m_client, statusTopic().toUtf8().constData(),
        static_cast<int>(offline.size()), offline.constData(), 1, true);
    if (!broker.user.isEmpty()) {
        // The local QByteArray keeps the password's bytes alive for the call; an empty password is
        // passed as no password at all, and no login is set without a user.
        const QByteArray password = broker.password.toUtf8();
        mosquitto_username_pw_set(m_client, broker.user.toUtf8().constData(),
            broker.password.isEmpty() ? nullptr : password.constData());
    }
    if (broker.tls) {
        // The broker's certificate and host name are always verified.
        if (m_settings.ca_file.isEmpty()) {
            // Without a CA file the operating system's certificate store is used.
            mosquitto_int_option(m_client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else if (mosquitto_tls_set(m_client, QFile::encodeName(m_settings.ca_file).constData(),
                       nullptr, nullptr, nullptr, nullptr)
            != MOSQ_ERR_SUCCESS) {
            throw InvalidValueError(
                QStringLiteral("Cannot use the CA file %1.").arg(m_settings.ca_file));
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        // A run start given by setRunStart() before start() is kept; otherwise elapsed times count
        // from this moment. Accepting from here on means readings that arrive while the first
        // connection is still being made are queued.
        if (!m_runStarted)
            m_started = Clock::now();
        m_accepting = true;
    }
    _report(State::Connecting,
        tr("Connecting to the broker at %1 as %2").arg(broker.display(), m_topicRoot));
    // The zone its rows' local times use, read before the thread that formats them.
    tzset();
    m_thread = std::thread(&ReadingPublisher::_run, this);
}

// The broker takes nothing on a topic it would not accept: better refused at the start
// than a run without a single reading published.
void ReadingPublisher::_checkTopic(const QString &topic) const
{
    const QByteArray bytes = topic.toUtf8();
    // The limit is in bytes, not characters: a character of three UTF-8 bytes counts three.
    if (bytes.size() > MAX_TOPIC_BYTES)
        throw InvalidValueError(
            QStringLiteral("The topic is %1 bytes long; MQTT allows at most %2.")
                .arg(bytes.size())
                .arg(MAX_TOPIC_BYTES));
    // The topic check also refuses '+' and '#', which topicLevel() removes only from the device
    // part, not from the prefix.
    if (mosquitto_validate_utf8(bytes.constData(), static_cast<int>(bytes.size()))
            != MOSQ_ERR_SUCCESS
        || mosquitto_pub_topic_check2(bytes.constData(), static_cast<size_t>(bytes.size()))
            != MOSQ_ERR_SUCCESS)
        throw InvalidValueError(
            QStringLiteral("The topic holds characters MQTT does not allow in a topic: control "
                           "characters or Unicode non-characters."));
}

void ReadingPublisher::setRunStart(std::chrono::steady_clock::time_point start)
{
    const std::lock_guard lock(m_mutex);
    m_started = start;
    // Marks the start as set, so a later start() keeps it instead of taking its own time.
    m_runStarted = true;
}

void ReadingPublisher::publish(const Reading &reading)
{
    const std::lock_guard lock(m_mutex);
    if (m_accepting)
        _enqueue(ReadingRow::of(reading, m_started));
}

void ReadingPublisher::_enqueue(const ReadingRow &row)
{
    const Queued reading { row, row.seq };
    // The capacity covers queued and handed readings together: with 100000 and 100 handed, the
    // queue holds at most 99900, and the next reading pushes out the oldest. When all of the
    // capacity is handed, the queue is empty and the new reading itself is dropped; a capacity of
    // 0 drops every reading.
    if (static_cast<qint64>(m_queue.size()) + m_count.handed >= m_settings.capacity) {
        ++m_count.dropped;
        if (m_queue.empty())
            return;
        m_queue.pop_front();
    }
    m_queue.push_back(reading);
}

void ReadingPublisher::stop(std::chrono::milliseconds patience)
{
    {
        const std::lock_guard lock(m_mutex);
        // A second stop() neither moves the deadline nor wakes the thread again.
        if (m_stopAsked)
            return;
        m_stopAsked = true;
        m_accepting = false;
        m_stopDeadline = Clock::now() + patience;
    }
    // Wakes _waitBeforeRetry(), so a stop does not wait out a retry delay of up to LONGEST_RETRY.
    m_wake.notify_all();
}

void ReadingPublisher::wait(std::chrono::milliseconds patience)
{
    // Without a thread, whether start() was never called or the thread has already been joined,
    // there is nothing to stop.
    if (!m_thread.joinable())
        return;
    stop(patience);
    m_thread.join();
}

qint64 ReadingPublisher::published() const
{
    return _counts().published;
}

qint64 ReadingPublisher::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<qint64>(m_queue.size()) + m_count.handed;
}

qint64 ReadingPublisher::dropped() const
{
    const Counts counts = _counts();
    return counts.dropped + counts.lost;
}

ReadingPublisher::Counts ReadingPublisher::_counts() const
{
    const std::lock_guard lock(m_mutex);
    return m_count;
}

bool ReadingPublisher::_stopping() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_stopAsked)
        return false;
    // Never before stop(); after it, true once the deadline has passed or when nothing is queued
    // or handed. For example, stop(5 s) with an empty queue and nothing handed ends the run at the
    // next check.
    return Clock::now() >= m_stopDeadline || (m_queue.empty() && m_count.handed == 0);
}

void ReadingPublisher::_run()
{
    bool first = true;
    // The first try uses connect_async with the host and port; later tries use reconnect_async,
    // which reuses them. A refusal ends the loop for good.
    while (!_stopping() && !m_refusal) {
        const bool connecting = _connectOnce(first);
        first = false;
        if (connecting)
            _serve();
        // When _serve() returned because of the stop, there is no retry wait; after a failure the
        // thread waits, and the delay doubles.
        if (!m_refusal && !m_connected && !_stopping())
            _waitBeforeRetry();
    }
    if (m_connected) {
        _publishStatus(QStringLiteral("offline"));
        const auto until = Clock::now() + GOODBYE_TIMEOUT;
        // Waits until the library has no status message left unacknowledged, for at most
        // GOODBYE_TIMEOUT, or until the loop fails.
        while (!m_statusMids.empty() && Clock::now() < until
            && mosquitto_loop(m_client, TICK_MS, 1) == MOSQ_ERR_SUCCESS) { }
        mosquitto_disconnect(m_client);
        m_connected = false;
    }
    {
        const std::lock_guard lock(m_mutex);
        // The run can also end through a refusal without stop(); after this, publish() calls are
        // ignored.
        m_accepting = false;
    }
    const qint64 undelivered = waiting();
    const Counts counts = _counts();
    log_message(lcPublisher(),
        QStringLiteral("Publishing to %1 ended: %2 readings published, %3 dropped from a full "
                       "queue, %4 lost with a broken connection, %5 not delivered")
            .arg(m_settings.broker.display())
            .arg(counts.published)
            .arg(counts.dropped)
            .arg(counts.lost)
            .arg(undelivered));
    if (m_refusal) {
        _report(State::Refused, *m_refusal);
    } else {
        _report(State::Stopped, tr("Stopped publishing to %1").arg(m_settings.broker.display()));
    }
    // A queued call, so stopped is emitted in the publisher's own thread through its event loop,
    // not in this worker thread; _report() does the same for stateChanged.
    QMetaObject::invokeMethod(
        this, [this, undelivered] { emit stopped(undelivered); }, Qt::QueuedConnection);
}

bool ReadingPublisher::_connectOnce(bool first)
{
    // Cleared so that _failureText() carries only the library's error lines from this attempt.
    m_errorLines.clear();
    m_attemptStarted = Clock::now();
    const BrokerAddress &broker = m_settings.broker;
    const int rc = first ? mosquitto_connect_async(
                       m_client, broker.host.toUtf8().constData(), broker.port, KEEP_ALIVE_S)
                         : mosquitto_reconnect_async(m_client);
    // Success means only that the attempt is under way: the broker's answer comes to _onConnect()
    // inside _serve()'s network loop.
    if (rc == MOSQ_ERR_SUCCESS)
        return true;
    const QString reason = _failureText(rc);
    // A TLS failure before any connection has ever succeeded ends the publishing; once one has
    // succeeded, it is retried like any network failure.
    if (rc == MOSQ_ERR_TLS && !m_everConnected) {
        m_refusal = tr("The broker at %1 could not be verified: %2").arg(broker.display(), reason);
        return false;
    }
    _report(State::Away,
        tr("Cannot reach the broker at %1: %2. Trying again in %3 s; the readings wait.")
            .arg(broker.display(), reason, seconds(m_retryDelay)));
    return false;
}

void ReadingPublisher::_serve()
{
    while (!_stopping()) {
        const int rc = mosquitto_loop(m_client, TICK_MS, 1);
        // _onConnect() may have set a refusal during this loop call; _run() then ends without a
        // retry.
        if (m_refusal)
            return;
        if (rc != MOSQ_ERR_SUCCESS) {
            const QString reason = _failureText(rc);
            // Whether the connection had been made decides between "lost" and "cannot reach" in
            // the message.
            const bool wasConnected = std::exchange(m_connected, false);
            _connectionLost();
            if (rc == MOSQ_ERR_TLS && !m_everConnected) {
                m_refusal = tr("The broker at %1 could not be verified: %2")
                                .arg(m_settings.broker.display(), reason);
                return;
            }
            const QString what = wasConnected ? tr("Lost the broker at %1: %2")
                                              : tr("Cannot reach the broker at %1: %2");
            _report(State::Away,
                what.arg(m_settings.broker.display(), reason)
                    + tr(". Trying again in %1 s; the readings wait.").arg(seconds(m_retryDelay)));
            return;
        }
        if (m_connected) {
            _handOver();
        } else if (Clock::now() - m_attemptStarted > CONNECT_TIMEOUT) {
            _report(State::Away,
                tr("The broker at %1 did not answer within %2 s. Trying again in %3 s; the "
                   "readings wait.")
                    .arg(m_settings.broker.display(), seconds(CONNECT_TIMEOUT),
                        seconds(m_retryDelay)));
            return;
        }
    }
}

void ReadingPublisher::_handOver()
{
    // The topic is converted once for the whole batch. The loop ends when the queue is empty,
    // IN_FLIGHT readings are unacknowledged, or a hand-over fails.
    const QByteArray topic = readingsTopic().toUtf8();
    while (m_connected) {
        const std::optional<Queued> reading = _takeNext();
        if (!reading || !_handOne(topic, *reading))
            return;
    }
}

std::optional<ReadingPublisher::Queued> ReadingPublisher::_takeNext()
{
    const std::lock_guard lock(m_mutex);
    // With IN_FLIGHT readings unacknowledged, the queue waits for acknowledgements before anything
    // more is taken from it.
    if (m_queue.empty() || m_count.handed >= IN_FLIGHT)
        return std::nullopt;
    Queued reading = std::move(m_queue.front());
    m_queue.pop_front();
    // Counted as handed before the library can report it sent.
    ++m_count.handed;
    return reading;
}

// False when the connection failed on the way: nothing more is handed over until the
// network loop has had its say.
bool ReadingPublisher::_handOne(const QByteArray &topic, const Queued &reading)
{
    QByteArray payload;
    reading.row.appendJson(payload, reading.seq);
    int mid = 0;
    // The flag brackets the call so that _onPublish() can tell a callback that comes before
    // mosquitto_publish() returns, and the set holds only ids from this call.
    m_sentEarly.clear();
    m_inPublish = true;
    const int rc = mosquitto_publish(m_client, &mid, topic.constData(),
        static_cast<int>(payload.size()), payload.constData(), m_settings.qos, false);
    m_inPublish = false;
    if (mid == 0) {
        // Refused before it got a message id: the library will never send it.
        log_message(lcPublisher(),
            QStringLiteral("Reading %1 was not published: %2")
                .arg(reading.seq)
                .arg(_failureText(rc)));
        const std::lock_guard lock(m_mutex);
        // The reading moves from handed to lost, so it is still counted exactly once.
        --m_count.handed;
        ++m_count.lost;
        return false;
    }
    // With an id the library has the message, even when the connection failed as it was
    // handed over: at QoS 1 it sends it again after the next connection, and a second copy
    // of ours would reach the broker twice.
    _hold(mid, reading);
    // A publish callback that came early is replayed now that the reading is held, so it counts as
    // published.
    if (m_sentEarly.contains(mid))
        _acknowledged(mid);
    // False stops _handOver() until the network loop has reported the failure.
    return rc == MOSQ_ERR_SUCCESS;
}

void ReadingPublisher::_hold(int mid, const Queued &reading)
{
    // A reused id means the earlier message with it is gone; it is counted as lost before the new
    // one takes its place.
    _forgetStale(mid);
    m_handed.emplace(mid, reading);
}

// The library has come round to an id still held here, so the message that had it is
// gone.
void ReadingPublisher::_forgetStale(int mid)
{
    m_statusMids.erase(mid);
    // A status id is simply forgotten, while a held reading moves from handed to lost.
    if (m_handed.erase(mid) == 0)
        return;
    const std::lock_guard lock(m_mutex);
    --m_count.handed;
    ++m_count.lost;
}

void ReadingPublisher::_acknowledged(int mid)
{
    // An id not held is a status message, or one the library reports twice.
    if (m_handed.erase(mid) == 0)
        return;
    const std::lock_guard lock(m_mutex);
    --m_count.handed;
    // The only place where a reading moves from handed to published.
    ++m_count.published;
}

void ReadingPublisher::_connectionLost()
{
    // At QoS 1 the library keeps what the broker has not acknowledged and sends it again.
    if (m_settings.qos != 0 || m_handed.empty())
        return;
    // At QoS 0, all held readings move to lost at once: with 3 held, handed falls by 3 and lost
    // rises by 3.
    const auto lost = static_cast<qint64>(m_handed.size());
    m_handed.clear();
    const std::lock_guard lock(m_mutex);
    m_count.handed -= lost;
    m_count.lost += lost;
}

void ReadingPublisher::_publishStatus(const QString &state)
{
    const QByteArray payload = statusJson(state, m_device);
    int mid = 0;
    // Status messages are retained and sent at QoS 1, so the broker keeps the latest one for new
    // subscribers.
    mosquitto_publish(m_client, &mid, statusTopic().toUtf8().constData(),
        static_cast<int>(payload.size()), payload.constData(), 1, true);
    // With an id the library holds it, whatever the connection did meanwhile.
    if (mid == 0)
        return;
    _forgetStale(mid);
    m_statusMids.insert(mid);
}

void ReadingPublisher::_waitBeforeRetry()
{
    std::unique_lock lock(m_mutex);
    const auto retryAt = Clock::now() + m_retryDelay;
    // The first wait ends at the retry time, or early when a stop comes. After a stop, the thread
    // waits until the retry time or the stop deadline, whichever is sooner. With a 4 s delay, a
    // stop at 1 s with 10 s patience still retries at 4 s to deliver what waits, while 2 s of
    // patience ends the wait at 3 s and then the run.
    m_wake.wait_until(lock, retryAt, [this] { return m_stopAsked; });
    if (m_stopAsked)
        m_wake.wait_until(lock, std::min(retryAt, m_stopDeadline));
    // Doubles each time, up to the cap: 1, 2, 4, 8, 16, 30, 30 s. _onConnect() resets it to
    // FIRST_RETRY.
    m_retryDelay = std::min(m_retryDelay * 2, LONGEST_RETRY);
}

void ReadingPublisher::_report(State state, const QString &message)
{
    // m_state is atomic, so state() may be read from the owner's thread while this one writes it.
    m_state = state;
    log_message(lcPublisher(), message);
    QMetaObject::invokeMethod(
        this, [this, state, message] { emit stateChanged(state, message); }, Qt::QueuedConnection);
}

QString ReadingPublisher::_failureText(int rc) const
{
    // For MOSQ_ERR_ERRNO the reason is in errno, which is read here right after the failing call.
    QString text = rc == MOSQ_ERR_ERRNO
        ? QString::fromStdString(std::generic_category().message(errno))
        : QString::fromUtf8(mosquitto_strerror(rc));
    // The trailing period is dropped so the text fits inside a longer sentence; the library's
    // error lines from this attempt follow in parentheses.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!m_errorLines.isEmpty())
        text += QStringLiteral(" (%1)").arg(m_errorLines.join(QStringLiteral("; ")));
    return text;
}

void ReadingPublisher::_onConnect(mosquitto *, void *self, int rc)
{
    auto *publisher = static_cast<ReadingPublisher *>(self);
    const QString display = publisher->m_settings.broker.display();
    // A busy broker is no refusal: m_connected stays false, and the loop failure or
    // CONNECT_TIMEOUT in _serve() leads to a retry.
    if (rc == CONNACK_SERVER_UNAVAILABLE)
        return;
    if (rc != 0) {
        // Any other non-zero answer ends the run: _serve() sees m_refusal after this loop call
        // returns.
        publisher->m_refusal = tr("The broker at %1 refused the login: %2")
                                   .arg(display, QString::fromUtf8(mosquitto_connack_string(rc)));
        return;
    }
    publisher->m_connected = true;
    publisher->m_everConnected = true;
    publisher->m_retryDelay = FIRST_RETRY;
    // Replaces the last will's retained "offline" with "online".
    publisher->_publishStatus(QStringLiteral("online"));
    QString message = tr("Connected to the broker at %1").arg(display);
    const Counts counts = publisher->_counts();
    if (counts.dropped > 0)
        message
            += tr("; %1 readings were dropped so far, the queue being full").arg(counts.dropped);
    if (counts.lost > 0)
        message += tr("; %1 readings were lost with a broken connection").arg(counts.lost);
    publisher->_report(State::Connected, message);
}

void ReadingPublisher::_onPublish(mosquitto *, void *self, int mid)
{
    auto *publisher = static_cast<ReadingPublisher *>(self);
    // A status acknowledgement changes no reading count.
    if (publisher->m_statusMids.erase(mid) > 0)
        return;
    // At QoS 0 the message may be written before mosquitto_publish() has returned its id.
    if (publisher->m_inPublish && !publisher->m_handed.contains(mid)) {
        publisher->m_sentEarly.insert(mid);
        return;
    }
    publisher->_acknowledged(mid);
}

void ReadingPublisher::_onLog(mosquitto *, void *self, int level, const char *text)
{
    // Only error lines are kept, without their "Error: " prefix of 7 characters and their trailing
    // period; _connectOnce() clears them before each attempt.
    if (level != MOSQ_LOG_ERR)
        return;
    QString line = QString::fromUtf8(text);
    if (line.startsWith(QLatin1String("Error: ")))
        line.remove(0, 7);
    if (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    static_cast<ReadingPublisher *>(self)->m_errorLines.append(line);
}
