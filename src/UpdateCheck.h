#pragma once

#include "util/Defaults.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>

class QNetworkReply;
class StatusBar;

// Asks the download server whether a newer release exists and reports the outcome
// on the status bar. The request runs in the background, so the window stays live
// while the server is slow; checks may overlap and each reports its own outcome.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    // A transfer that makes no progress for this long fails.
    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT { 10000 };

    explicit UpdateCheck(StatusBar *status_bar, QObject *parent = nullptr);

    // Fetches the version file at url; finished() follows the one status-bar call.
    void check(const QUrl &url = QUrl(Defaults::REMOTE_UPDATE_URL));

    std::chrono::milliseconds timeout() const { return m_timeout; }
    // For checks started afterwards.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

signals:
    void finished();

private:
    void _receive(QNetworkReply *reply);
    void _report(QNetworkReply &reply);

    QPointer<StatusBar> m_statusBar;
    QNetworkAccessManager *const m_network = new QNetworkAccessManager(this);
    std::chrono::milliseconds m_timeout = DEFAULT_TIMEOUT;
};
