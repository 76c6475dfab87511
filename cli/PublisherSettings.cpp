/*
 * Builds the publisher's settings from the invocation. The password comes from the password file
 * when one is given. Otherwise the password in the address is used, and the environment variable
 * is consulted only when a user is set and the address holds no password.
 */
#include "PublisherSettings.h"

#include "util/InputFile.h"

namespace {

QString passwordFrom(const QString &path)
{
    const QByteArray bytes = InputFile::read(
        path, QStringLiteral("password file"), InputFile::MAX_PASSWORD_FILE_BYTES);
    // Only the first line counts, without its trailing carriage returns: "secret\r\n" gives
    // "secret".
    const qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    while (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

ReadingPublisher::Settings publisher_settings(const Invocation &invocation)
{
    ReadingPublisher::Settings settings;
    // Dereferenced without a check, so it is called only when --publish is set.
    settings.broker = *invocation.publish;
    settings.qos = invocation.qos;
    settings.ca_file = invocation.ca_file.value_or(QString());
    BrokerAddress &broker = settings.broker;
    // A password file wins over a password written in the address.
    if (invocation.password_file)
        broker.password = passwordFrom(*invocation.password_file);
    else if (!broker.user.isEmpty() && broker.password.isEmpty())
        broker.password = qEnvironmentVariable(PASSWORD_VARIABLE);
    return settings;
}
