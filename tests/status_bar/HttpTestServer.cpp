/*
 * Implements the test server's request handling. Each accepted socket gathers its bytes in a
 * buffer of its own until the empty line that ends a request. The socket then gets the configured
 * reply at once, or, while holding is on, is kept until answerHeld(). Each reply is HTTP/1.1 with
 * a Content-Length and is followed by closing the connection.
 */
#include "HttpTestServer.h"

#include <QHostAddress>

#include <memory>

namespace {

// Only the three statuses listed get their standard reason phrase; every other status gets
// "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

HttpTestServer::HttpTestServer(QObject *parent)
    : QObject(parent)
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpTestServer::_accept);
}

bool HttpTestServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost);
}

QUrl HttpTestServer::url() const
{
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/latest-version.txt").arg(m_server->serverPort()));
}

void HttpTestServer::setReply(int status, const QByteArray &body)
{
    m_status = status;
    m_body = body;
}

void HttpTestServer::answerHeld()
{
    // A held socket deleted after its disconnect leaves its QPointer null, so it is skipped.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_held)) {
        if (socket)
            _answer(socket);
    }
    m_held.clear();
}

void HttpTestServer::_accept()
{
    while (QTcpSocket *const socket = m_server->nextPendingConnection()) {
        // What the socket has sent of its request so far.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this,
            [this, socket, request] { _read(socket, *request); });
        // The socket is deleted on disconnect; the QPointer in m_held notices this.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HttpTestServer::_read(QTcpSocket *socket, QByteArray &request)
{
    // A GET has no body: the request is complete at its empty line.
    request += socket->readAll();
    // A request split across several reads waits here until its end arrives.
    if (!request.contains("\r\n\r\n"))
        return;
    // Cleared, so that any further request on the socket starts from empty.
    request.clear();
    ++m_requestCount;
    emit requestReceived();
    if (m_holding)
        m_held << socket;
    else
        _answer(socket);
}

void HttpTestServer::_answer(QTcpSocket *socket) const
{
    // With truncation on, 100 more bytes are announced than are sent; for example, a 5-byte body
    // announces 105, and the connection closes before the client has them all.
    const qsizetype announced = m_body.size() + (m_truncated ? 100 : 0);
    socket->write("HTTP/1.1 " + QByteArray::number(m_status) + ' ' + reasonPhrase(m_status) + "\r\n"
        + "Content-Type: text/plain\r\n" + "Content-Length: " + QByteArray::number(announced)
        + "\r\n" + "Connection: close\r\n\r\n" + m_body);
    socket->disconnectFromHost();
}
