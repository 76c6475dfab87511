#include "PublisherSettings.h"

#include "FileAccessError.h"

#include <QFile>

namespace {

QString passwordFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileAccessError(
            QStringLiteral("Cannot read the password file %1: %2").arg(path, file.errorString()));
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

ReadingPublisher::Settings publisher_settings(const Invocation &invocation)
{
    ReadingPublisher::Settings settings;
    settings.broker = *invocation.publish;
    settings.qos = invocation.qos;
    settings.ca_file = invocation.ca_file.value_or(QString());
    BrokerAddress &broker = settings.broker;
    if (invocation.password_file)
        broker.password = passwordFrom(*invocation.password_file);
    else if (!broker.user.isEmpty() && broker.password.isEmpty())
        broker.password = qEnvironmentVariable(PASSWORD_VARIABLE);
    return settings;
}
