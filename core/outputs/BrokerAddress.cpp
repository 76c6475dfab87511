/*
 * Reads a broker address from text and checks it, names the problem in each refusal without
 * quoting the address, and writes it back for people with the password masked. parse() works
 * through QUrl, then checks scheme, host, query, fragment, port, credentials and topic prefix in
 * that order. checkPrefix is also usable on its own, and maskPasswords hides passwords inside any
 * free text such as a log line.
 */
#include "BrokerAddress.h"

#include "InvalidValueError.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

const QString PLAIN_SCHEME = QStringLiteral("mqtt");
const QString TLS_SCHEME = QStringLiteral("mqtts");
const QString FORM = QStringLiteral("mqtt://[user[:password]@]host[:port][/prefix] or mqtts://...");

[[noreturn]] void refuse(const QString &problem)
{
    throw InvalidValueError(
        QStringLiteral("%1; the broker's address has the form %2.").arg(problem, FORM));
}

QString hostInUrl(const QString &host)
{
    // An IPv6 host is bracketed so its colons are not read as the port: "::1" becomes "[::1]".
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

} // namespace

BrokerAddress BrokerAddress::parse(const QString &text)
{
    // QUrl's own error texts quote the address, password and all.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        refuse(QStringLiteral("Not a broker address"));
    BrokerAddress address;
    // Only the scheme's exact lower-case form counts.
    if (url.scheme() == TLS_SCHEME)
        address.tls = true;
    else if (url.scheme() != PLAIN_SCHEME)
        refuse(QStringLiteral("The scheme must be mqtt or mqtts"));
    address.host = url.host();
    if (address.host.isEmpty())
        refuse(QStringLiteral("No broker host"));
    if (url.hasQuery())
        refuse(QStringLiteral("A broker address takes no query"));
    // A '#' starts a URL's fragment: here it can only be a wildcard in the prefix.
    if (url.hasFragment())
        refuse(QStringLiteral("The topic prefix must be without '+' or '#'"));
    address.port = url.port(address.defaultPort());
    // A port of 0 is caught here.
    if (address.port < 1)
        refuse(QStringLiteral("The broker's port must be from 1 to 65535"));
    address.user = url.userName(QUrl::FullyDecoded);
    address.password = url.password(QUrl::FullyDecoded);
    if (!address.password.isEmpty() && address.user.isEmpty())
        refuse(QStringLiteral("A password needs a user name"));
    QString prefix = url.path(QUrl::FullyDecoded);
    // Slashes at both ends are dropped: "/lab/" gives "lab"; a path of only "/" leaves the default
    // prefix.
    while (prefix.startsWith(QLatin1Char('/')))
        prefix.remove(0, 1);
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    if (!prefix.isEmpty()) {
        checkPrefix(prefix);
        address.prefix = prefix;
    }
    return address;
}

bool BrokerAddress::unfitForTopic(char32_t c)
{
    return QChar::category(c) == QChar::Other_Control || QChar::isSurrogate(c)
        || QChar::isNonCharacter(c);
}

void BrokerAddress::checkPrefix(const QString &prefix)
{
    const bool wildcard = prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#'));
    const bool emptyLevel = prefix.isEmpty() || prefix.startsWith(QLatin1Char('/'))
        || prefix.endsWith(QLatin1Char('/')) || prefix.contains(QStringLiteral("//"));
    // Length and characters are checked before the wildcard and empty-level test, so only that
    // last message, raised for a prefix already known to be short and printable, quotes it.
    const qsizetype bytes = prefix.toUtf8().size();
    if (bytes > MAX_PREFIX_BYTES)
        throw InvalidValueError(
            QStringLiteral("The topic prefix is %1 bytes long; it may have at most %2.")
                .arg(bytes)
                .arg(MAX_PREFIX_BYTES));
    const QList<uint> points = prefix.toUcs4();
    const auto unfit = std::find_if(points.cbegin(), points.cend(), &unfitForTopic);
    if (unfit != points.cend())
        throw InvalidValueError(
            QStringLiteral("The topic prefix must be without control characters and Unicode "
                           "non-characters; it holds U+%1.")
                .arg(QString::number(*unfit, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    if (wildcard || emptyLevel)
        throw InvalidValueError(
            QStringLiteral("The topic prefix '%1' must be one or more non-empty levels without "
                           "'+' or '#'.")
                .arg(prefix));
}

QString BrokerAddress::display() const
{
    QString credentials;
    if (!user.isEmpty()) {
        // The user is percent-encoded so the text stays a valid address.
        credentials = QString::fromLatin1(QUrl::toPercentEncoding(user));
        if (!password.isEmpty())
            credentials += QStringLiteral(":****");
        credentials += QLatin1Char('@');
    }
    // Always names the port and ends with "/prefix", even for the default port.
    return QStringLiteral("%1://%2%3:%4/%5")
        .arg(tls ? TLS_SCHEME : PLAIN_SCHEME, credentials, hostInUrl(host))
        .arg(port)
        .arg(prefix);
}

QString BrokerAddress::hostText() const
{
    if (port == defaultPort())
        return host;
    // The same bracketing as in display().
    return QStringLiteral("%1:%2").arg(hostInUrl(host)).arg(port);
}

QString BrokerAddress::maskPasswords(const QString &text)
{
    // Up to the last '@' before the host: a password may hold an unencoded '@'.
    static const QRegularExpression credentials(QStringLiteral("(mqtts?://[^:@/\\s]*:)[^/\\s]*@"),
        QRegularExpression::CaseInsensitiveOption);
    return QString(text).replace(credentials, QStringLiteral("\\1****@"));
}
