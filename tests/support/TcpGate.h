#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>

// A door on 127.0.0.1 in front of a server on another port of 127.0.0.1: while open, it
// passes every connection through; while shut, it hangs up on every new one at once.
// Lets a test decide when a client may reach its server again, without timing. It can
// also hold what clients send, as a server that stopped reading would, and cut the
// connections it passes, as a reset in the network would. Works while the test's event
// loop runs.
class TcpGate : public QObject
{
    Q_OBJECT

public:
    explicit TcpGate(quint16 server_port, QObject *parent = nullptr);

    // Listens on a free port.
    bool listen();
    quint16 port() const { return m_listener.serverPort(); }

    void setOpen(bool open) { m_open = open; }
    // While held, nothing clients send reaches the server, and once a little waits the
    // clients' writes stall.
    void setHeld(bool held);
    // Resets every connection passed so far; what waited in between is lost.
    void cutAll();
    // Bytes from clients that wait in the gate while it holds them.
    qint64 heldBytes() const;
    // Runs the event loop until `condition` holds, false when it did not within `timeout`.
    // Unlike QTest's waits it never pauses, so the gate passes data at full speed.
    static bool passUntil(
        const std::function<bool()> &condition, std::chrono::milliseconds timeout);
    // Connections refused while shut.
    int turnedAway() const { return m_turnedAway; }

private:
    void _accept();
    void _pass(QTcpSocket *client);
    void _forward(QTcpSocket *client) const;

    const quint16 m_serverPort;
    QTcpServer m_listener;
    bool m_open = true;
    bool m_held = false;
    QList<QPointer<QTcpSocket>> m_clients;
    int m_turnedAway = 0;
};
