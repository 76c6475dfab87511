/*
 * Relays TCP between each accepted client and a server socket made for it. That socket is the
 * client's child, so findChild finds it and deleting the client takes it along. The open flag is
 * read only when a connection is accepted. The held flag is read on every forward, and
 * setHeld(false) sends on what waited in each client's bounded read buffer. m_clients holds
 * guarded pointers, so clients deleted after a hang-up are skipped instead of being used.
 */
#include "TcpGate.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>

#include <sys/socket.h>

namespace {

// What the gate takes from a client before it stops reading it.
constexpr qint64 READ_BUFFER = 64 * 1024;

// Closes with a reset, as a server that goes with readings unread does, not with an
// orderly end.
void reset(QTcpSocket *socket)
{
    // Linger on with a zero time makes the close send a reset and discard any unsent data.
    const linger now { 1, 0 };
    setsockopt(
        static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    socket->abort();
}

} // namespace

TcpGate::TcpGate(quint16 server_port, QObject *parent)
    : QObject(parent)
    , m_serverPort(server_port)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &TcpGate::_accept);
}

bool TcpGate::listen()
{
    // Port 0 by default, so the system picks a free port, which port() then reports.
    return m_listener.listen(QHostAddress::LocalHost);
}

void TcpGate::_accept()
{
    while (QTcpSocket *client = m_listener.nextPendingConnection()) {
        client->setParent(this);
        // While shut, a connection is accepted only to be aborted at once and counted.
        if (!m_open) {
            ++m_turnedAway;
            client->abort();
            client->deleteLater();
            continue;
        }
        _pass(client);
    }
}

void TcpGate::setHeld(bool held)
{
    m_held = held;
    if (m_held)
        return;
    // Sends on what piled up while held: no new readyRead comes for data that is already buffered.
    for (const QPointer<QTcpSocket> &client : std::as_const(m_clients)) {
        if (client)
            _forward(client);
    }
}

void TcpGate::cutAll()
{
    for (const QPointer<QTcpSocket> &client : std::as_const(m_clients)) {
        if (!client)
            continue;
        reset(client);
        client->deleteLater();
    }
    m_clients.clear();
}

bool TcpGate::passUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    // Checked first, so a condition that already holds returns true without running the loop, even
    // with a zero timeout.
    if (condition())
        return true;
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.exit(0);
        else if (deadline.hasExpired())
            loop.exit(1);
    });
    // Polls every 5 ms; exit code 0 means the condition held, and 1 means the deadline passed.
    poll.start(5);
    return loop.exec() == 0;
}

qint64 TcpGate::heldBytes() const
{
    qint64 bytes = 0;
    for (const QPointer<QTcpSocket> &client : m_clients) {
        if (client)
            bytes += client->bytesAvailable();
    }
    return bytes;
}

void TcpGate::_forward(QTcpSocket *client) const
{
    auto *server = client->findChild<QTcpSocket *>();
    if (!m_held && server)
        server->write(client->readAll());
}

void TcpGate::_pass(QTcpSocket *client)
{
    m_clients.append(client);
    // With a 64 KiB cap, a held client is no longer read once that much waits, so the kernel
    // buffers fill and the client's writes stall.
    client->setReadBufferSize(READ_BUFFER);
    auto *server = new QTcpSocket(client);
    // Whichever side goes, the other goes with it.
    const auto hangUp = [client, server] {
        server->abort();
        reset(client);
        client->deleteLater();
    };
    // A server that ends the connection in order: the client gets what it sent, then the
    // end.
    const auto serverLeft = [client] { client->disconnectFromHost(); };
    connect(client, &QTcpSocket::readyRead, this, [this, client] { _forward(client); });
    connect(server, &QTcpSocket::readyRead, client,
        [client, server] { client->write(server->readAll()); });
    connect(client, &QTcpSocket::disconnected, server, hangUp);
    connect(server, &QTcpSocket::disconnected, client, serverLeft);
    // A remote close also arrives as an error; it is left to the disconnected handler so the
    // client still gets an orderly end.
    connect(server, &QTcpSocket::errorOccurred, client, [server, hangUp] {
        if (server->error() != QAbstractSocket::RemoteHostClosedError)
            hangUp();
    });
    connect(client, &QTcpSocket::errorOccurred, server, hangUp);
    server->connectToHost(QHostAddress::LocalHost, m_serverPort);
}
