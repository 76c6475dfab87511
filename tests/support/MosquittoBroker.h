#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>

// A real mosquitto broker for the tests: it listens on a free port of 127.0.0.1 only,
// keeps nothing on disk, and can be stopped and started again on the same port.
class MosquittoBroker
{
public:
    struct Tls
    {
        QString ca_file;
        QString certificate_file;
        QString key_file;
    };

    MosquittoBroker();
    ~MosquittoBroker();

    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Only these users may log in; without any, anyone may.
    void setUsers(const QList<std::pair<QString, QString>> &users) { m_users = users; }
    void setTls(const Tls &tls) { m_tls = tls; }

    // Starts the broker and returns once it listens; false, with the reason in
    // problem(), when it could not.
    bool start();
    // Ends the broker at once, as a crash or a power cut would.
    void kill();
    // Ends the broker as its service would be stopped: it finishes what it is doing
    // first.
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QString problem() const { return m_problem; }

private:
    QString _logPath() const;
    bool _writeConfiguration();
    bool _launch();

    QTemporaryDir m_dir;
    QList<std::pair<QString, QString>> m_users;
    Tls m_tls;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
    QString m_problem;
};
