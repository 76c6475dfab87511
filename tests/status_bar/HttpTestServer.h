#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A minimal HTTP server on 127.0.0.1 for the update check: it answers every GET with
// the configured status and body and closes the connection, or holds requests
// unanswered until told to answer them.
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpTestServer(QObject *parent = nullptr);

    // Listens on a free port of 127.0.0.1.
    bool listen();
    QUrl url() const;

    void setReply(int status, const QByteArray &body);
    // While on, requests wait for answerHeld() instead of being answered.
    void setHolding(bool holding) { m_holding = holding; }
    // Announces more bytes than the body has and closes after the body.
    void setTruncated(bool truncated) { m_truncated = truncated; }
    void answerHeld();

    int requestCount() const { return m_requestCount; }

signals:
    void requestReceived();

private:
    void _accept();
    void _read(QTcpSocket *socket, QByteArray &request);
    void _answer(QTcpSocket *socket) const;

    QTcpServer *const m_server = new QTcpServer(this);
    int m_status = 200;
    QByteArray m_body;
    bool m_holding = false;
    bool m_truncated = false;
    int m_requestCount = 0;
    QList<QPointer<QTcpSocket>> m_held;
};
