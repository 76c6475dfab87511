#pragma once

#include <QString>

// Where readings are published: an MQTT broker, the credentials to log in with and the
// first levels of every topic. Its text form is
// "mqtt://[user[:password]@]host[:port][/prefix]", or "mqtts://..." for TLS.
//
// The password never leaves this object in any text meant for people: display()
// masks it, and parse() never quotes the address it refuses.
struct BrokerAddress
{
    static constexpr int PLAIN_PORT = 1883;
    static constexpr int TLS_PORT = 8883;
    static inline const QString DEFAULT_PREFIX = QStringLiteral("velmora");
    // In UTF-8: half of what an MQTT topic holds, the rest left for the device's level.
    static constexpr qsizetype MAX_PREFIX_BYTES = 32 * 1024;

    bool tls = false;
    QString host;
    int port = PLAIN_PORT;
    QString user;
    QString password;
    QString prefix = DEFAULT_PREFIX;

    // Throws InvalidValueError naming what is wrong.
    static BrokerAddress parse(const QString &text);
    // Throws InvalidValueError for a prefix that cannot start a topic: empty levels, the
    // wildcards '+' and '#', control characters, Unicode non-characters or more than
    // MAX_PREFIX_BYTES. A prefix refused for its characters or length is not quoted.
    static void checkPrefix(const QString &prefix);
    // A code point an MQTT topic must or should not hold: a control character, a
    // surrogate without its pair, a Unicode non-character.
    static bool unfitForTopic(char32_t c);

    int defaultPort() const { return tls ? TLS_PORT : PLAIN_PORT; }
    // The address with the password as "****": safe for logs and messages.
    QString display() const;
    // "host" or "host:port" when the port is not the scheme's own.
    QString hostText() const;
    // The text with the password of every broker address in it masked, for a log.
    static QString maskPasswords(const QString &text);
};
