#include "MosquittoBroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto START_TIMEOUT = 30s;
constexpr int PORT_TRIES = 5;

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace

MosquittoBroker::MosquittoBroker() = default;

MosquittoBroker::~MosquittoBroker()
{
    kill();
}

bool MosquittoBroker::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool MosquittoBroker::start()
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    // A port another program took between the probe and the broker's start is
    // tried again with another; a restart keeps its port.
    const bool keepPort = m_port != 0;
    for (int attempt = 0; attempt < PORT_TRIES; ++attempt) {
        if (!keepPort)
            m_port = freePort();
        if (_writeConfiguration() && _launch())
            return true;
        if (keepPort)
            return false;
    }
    return false;
}

void MosquittoBroker::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(30000);
    m_process.reset();
}

void MosquittoBroker::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(30000))
        m_process->kill();
    m_process->waitForFinished(30000);
    m_process.reset();
}

bool MosquittoBroker::_writeConfiguration()
{
    QByteArray config = "listener " + QByteArray::number(m_port) + " 127.0.0.1\n"
        + "persistence false\nlog_dest file " + QFile::encodeName(_logPath()) + '\n';
    // A subscriber that a loaded machine keeps from reading would otherwise lose all
    // but a thousand waiting messages, which the tests would blame on the publisher.
    config += "max_queued_messages 0\n";
    // Run as root, the broker would otherwise hand itself to a user that cannot read
    // the test's files.
    if (geteuid() == 0)
        config += "user root\n";
    if (m_users.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
        QFile::remove(passwords);
        for (const auto &[user, password] : m_users) {
            QStringList arguments { QStringLiteral("-b"), passwords, user, password };
            if (!QFile::exists(passwords))
                arguments.prepend(QStringLiteral("-c"));
            if (QProcess::execute(QStringLiteral("mosquitto_passwd"), arguments) != 0) {
                m_problem = QStringLiteral("mosquitto_passwd failed");
                return false;
            }
        }
        config += "allow_anonymous false\npassword_file " + QFile::encodeName(passwords) + '\n';
    }
    if (!m_tls.ca_file.isEmpty()) {
        config += "cafile " + QFile::encodeName(m_tls.ca_file) + "\ncertfile "
            + QFile::encodeName(m_tls.certificate_file) + "\nkeyfile "
            + QFile::encodeName(m_tls.key_file) + '\n';
    }
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        m_problem = QStringLiteral("cannot write the configuration");
        return false;
    }
    return true;
}

QString MosquittoBroker::_logPath() const
{
    return m_dir.filePath(QStringLiteral("mosquitto.log"));
}

bool MosquittoBroker::_launch()
{
    // The broker writes its log to a file, which nobody has to keep reading for it.
    QFile log(_logPath());
    const qint64 logStart = log.exists() ? log.size() : 0;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(QStringLiteral("mosquitto"),
        { QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf")) });
    QByteArray output;
    const QDeadlineTimer deadline(START_TIMEOUT);
    while (!deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        if (log.isOpen() || log.open(QIODevice::ReadOnly)) {
            log.seek(logStart);
            output = log.readAll();
            if (output.contains(" running"))
                return true;
        }
        m_process->waitForFinished(50);
    }
    m_problem = QStringLiteral("mosquitto did not start: ") + QString::fromLocal8Bit(output);
    kill();
    return false;
}
