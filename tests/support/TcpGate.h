#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A door on 127.0.0.1 in front of a server on another port of 127.0.0.1: while open, it
// passes every connection through; while shut, it hangs up on every new one at once.
// Lets a test decide when a client may reach its server again, without timing. Works
// while the test's event loop runs.
class TcpGate : public QObject
{
    Q_OBJECT

public:
    explicit TcpGate(quint16 server_port, QObject *parent = nullptr);

    // Listens on a free port.
    bool listen();
    quint16 port() const { return m_listener.serverPort(); }

    void setOpen(bool open) { m_open = open; }
    // Connections refused while shut.
    int turnedAway() const { return m_turnedAway; }

private:
    void _accept();
    void _pass(QTcpSocket *client);

    const quint16 m_serverPort;
    QTcpServer m_listener;
    bool m_open = true;
    int m_turnedAway = 0;
};
