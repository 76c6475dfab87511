#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

struct mosquitto;

// A test's own MQTT client: subscribes to a topic filter on a broker of 127.0.0.1 and
// keeps every message that comes, in order of arrival, on its own network thread.
class MqttSubscriber
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    MqttSubscriber();
    ~MqttSubscriber();

    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // With a CA file, over TLS. Returns once the broker has confirmed the subscription
    // (QoS 1), or false after a generous time-out.
    bool subscribe(quint16 port, const QString &filter, const QString &user = {},
        const QString &password = {}, const QString &ca_file = {});

    QList<Message> messages() const;
    // The payloads that came on this topic.
    QList<QByteArray> payloads(const QString &topic) const;

private:
    static void onMessage(mosquitto *client, void *self, const struct mosquitto_message *message);
    static void onSubscribe(mosquitto *client, void *self, int mid, int count, const int *granted);

    mosquitto *m_client = nullptr;
    mutable std::mutex m_mutex;
    QList<Message> m_messages;
    bool m_subscribed = false;
};
