/*
 * Wraps one libmosquitto client whose two callbacks run on the library's network thread and record
 * incoming messages and the subscription acknowledgement under one mutex. The constructor
 * registers this object as the callbacks' user data. subscribe() connects, asks for the
 * subscription, starts the network thread, then polls the acknowledgement flag. messages() and
 * payloads() copy the list under the same lock. The destructor disconnects before stopping the
 * loop, so the network thread has a reason to end.
 */
#include "MqttSubscriber.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <mosquitto.h>

namespace {

constexpr int SUBSCRIBE_TIMEOUT_MS = 30000;

} // namespace

MqttSubscriber::MqttSubscriber()
{
    mosquitto_lib_init();
    // A null client id with a clean session lets the library choose the id; `this` becomes the
    // self pointer that both static callbacks cast back.
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(m_client, &MqttSubscriber::onMessage);
    mosquitto_subscribe_callback_set(m_client, &MqttSubscriber::onSubscribe);
}

MqttSubscriber::~MqttSubscriber()
{
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, true);
    mosquitto_destroy(m_client);
}

bool MqttSubscriber::subscribe(quint16 port, const QString &filter, const QString &user,
    const QString &password, const QString &ca_file)
{
    if (!user.isEmpty())
        mosquitto_username_pw_set(
            m_client, user.toUtf8().constData(), password.toUtf8().constData());
    // Only a CA file is given, so no client certificate or key is sent; if that set-up fails, the
    // call ends before any connection is tried.
    if (!ca_file.isEmpty()
        && mosquitto_tls_set(
               m_client, QFile::encodeName(ca_file).constData(), nullptr, nullptr, nullptr, nullptr)
            != MOSQ_ERR_SUCCESS)
        return false;
    // Keep-alive of 60 seconds.
    if (mosquitto_connect(m_client, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS)
        return false;
    if (mosquitto_subscribe(m_client, nullptr, filter.toUtf8().constData(), 1) != MOSQ_ERR_SUCCESS)
        return false;
    if (mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS)
        return false;
    // The acknowledgement arrives on the network thread, so this thread polls the flag every 10
    // ms, about 3000 tries within the 30000 ms limit.
    const QDeadlineTimer deadline(SUBSCRIBE_TIMEOUT_MS);
    while (!deadline.hasExpired()) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_subscribed)
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}

QList<MqttSubscriber::Message> MqttSubscriber::messages() const
{
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

QList<QByteArray> MqttSubscriber::payloads(const QString &topic) const
{
    QList<QByteArray> payloads;
    for (const Message &message : messages()) {
        if (message.topic == topic)
            payloads << message.payload;
    }
    return payloads;
}

void MqttSubscriber::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *subscriber = static_cast<MqttSubscriber *>(self);
    const std::lock_guard lock(subscriber->m_mutex);
    // Copies the topic and payload into owned Qt values before the callback returns; the payload
    // length is given explicitly, so payloads holding zero bytes stay whole.
    subscriber->m_messages.append({ QString::fromUtf8(message->topic),
        QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
        message->retain });
}

void MqttSubscriber::onSubscribe(mosquitto *, void *self, int, int, const int *)
{
    auto *subscriber = static_cast<MqttSubscriber *>(self);
    const std::lock_guard lock(subscriber->m_mutex);
    // Set on any acknowledgement, whatever QoS the broker granted.
    subscriber->m_subscribed = true;
}
