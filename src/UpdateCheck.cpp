#include "UpdateCheck.h"

#include "ErrorInfo.h"
#include "InvalidValueError.h"
#include "ProgramVersion.h"
#include "TavrinError.h"
#include "Version.h"
#include "util/LoggingFunctions.h"
#include "views/StatusBar.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <exception>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcMainWindow, "src.MainWindow")

// The version file could not be fetched: no connection, an HTTP error status, a
// transfer that stalled or a body that could not be read.
class NetworkError : public TavrinError
{
public:
    using TavrinError::TavrinError;

    const char *kind() const noexcept override { return "NetworkError"; }
};

std::optional<QString> decodedAs(QStringConverter::Encoding encoding, const QByteArray &body)
{
    QStringDecoder decoder(encoding);
    const QString text = decoder(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// UTF-16 in the byte order of its byte-order mark, little-endian without one; else
// UTF-8. An odd number of bytes is never UTF-16, so a UTF-8 body of odd length reads
// as UTF-8, while one of even length turns into other characters.
std::optional<QString> decoded(const QByteArray &body)
{
    if (body.size() % 2 == 0) {
        const auto order
            = body.startsWith("\xFE\xFF") ? QStringConverter::Utf16BE : QStringConverter::Utf16LE;
        if (auto text = decodedAs(order, body))
            return text;
    }
    return decodedAs(QStringConverter::Utf8, body);
}

// The release the body names; hyphens count as dots and a "v" at either end is dropped.
std::optional<Version> versionIn(const QByteArray &body)
{
    const std::optional<QString> text = decoded(body);
    if (!text)
        return std::nullopt;
    QString cleaned = text->trimmed().replace(QLatin1Char('-'), QLatin1Char('.'));
    while (cleaned.startsWith(QLatin1Char('v')))
        cleaned.remove(0, 1);
    while (cleaned.endsWith(QLatin1Char('v')))
        cleaned.chop(1);
    try {
        return Version::parse(cleaned);
    } catch (const InvalidValueError &) {
        return std::nullopt;
    }
}

ErrorInfo fetchFailure(const QNetworkReply &reply)
{
    const QNetworkRequest request = reply.request();
    QString message = QStringLiteral("Could not fetch %1: %2")
                          .arg(request.url().toString(), reply.errorString());
    // A stalled transfer is aborted, and Qt reports that as a cancellation.
    if (reply.error() == QNetworkReply::OperationCanceledError)
        message += QStringLiteral(" (no transfer within %1 ms)").arg(request.transferTimeout());
    return ErrorInfo::fromException(std::make_exception_ptr(NetworkError(message)));
}

// Why the check failed, short enough for the status bar.
QString failureReason(const QNetworkReply &reply)
{
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return UpdateCheck::tr("no answer from the server within %1 s")
            .arg(reply.request().transferTimeout() / 1000.0);
    // An error status says more than Qt's text, which repeats the address.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400)
        return UpdateCheck::tr("the server answered %1 %2")
            .arg(status.toInt())
            .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
            .trimmed();
    return reply.errorString();
}

} // namespace

UpdateCheck::UpdateCheck(StatusBar *status_bar, QObject *parent)
    : QObject(parent)
    , m_statusBar(status_bar)
{ }

void UpdateCheck::check(const QUrl &url)
{
    log_debug(lcMainWindow(), QStringLiteral("Checking for updates"));
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    QNetworkReply *const reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { _receive(reply); });
}

void UpdateCheck::_receive(QNetworkReply *reply)
{
    reply->deleteLater();
    // The status bar may already be gone when the window closes during a check.
    if (m_statusBar)
        _report(*reply);
    emit finished();
}

void UpdateCheck::_report(QNetworkReply &reply)
{
    if (reply.error() != QNetworkReply::NoError) {
        log_traceback(lcMainWindow(), fetchFailure(reply));
        m_statusBar->updateError(failureReason(reply));
        return;
    }
    const std::optional<Version> latest = versionIn(reply.readAll());
    if (!latest) {
        m_statusBar->updateError(tr("the server's answer names no version"));
        return;
    }
    const QString text = latest->toString();
    if (*latest > programVersion() && !text.contains(QLatin1Char('b'))) {
        log_debug(lcMainWindow(), QStringLiteral("Update found %1").arg(text));
        m_statusBar->updateAvailable(text);
        return;
    }
    log_debug(lcMainWindow(), QStringLiteral("No update found"));
    m_statusBar->noUpdateAvailable();
}
