#include "TcpGate.h"

#include <QHostAddress>

TcpGate::TcpGate(quint16 server_port, QObject *parent)
    : QObject(parent)
    , m_serverPort(server_port)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &TcpGate::_accept);
}

bool TcpGate::listen()
{
    return m_listener.listen(QHostAddress::LocalHost);
}

void TcpGate::_accept()
{
    while (QTcpSocket *client = m_listener.nextPendingConnection()) {
        client->setParent(this);
        if (!m_open) {
            ++m_turnedAway;
            client->abort();
            client->deleteLater();
            continue;
        }
        _pass(client);
    }
}

void TcpGate::_pass(QTcpSocket *client)
{
    auto *server = new QTcpSocket(client);
    // Whichever side goes, the other goes with it.
    const auto hangUp = [client, server] {
        server->abort();
        client->abort();
        client->deleteLater();
    };
    connect(client, &QTcpSocket::readyRead, server,
        [client, server] { server->write(client->readAll()); });
    connect(server, &QTcpSocket::readyRead, client,
        [client, server] { client->write(server->readAll()); });
    connect(client, &QTcpSocket::disconnected, server, hangUp);
    connect(server, &QTcpSocket::disconnected, client, hangUp);
    connect(server, &QTcpSocket::errorOccurred, client, hangUp);
    connect(client, &QTcpSocket::errorOccurred, server, hangUp);
    server->connectToHost(QHostAddress::LocalHost, m_serverPort);
}
