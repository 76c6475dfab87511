/*
 * Parses version text with one case-insensitive pattern into release numbers and optional pre,
 * post and dev parts, and prints it back in normalised form. Versions are ordered first by their
 * release numbers with trailing zeros dropped, then by a key tuple that places dev releases,
 * pre-releases, the release itself and post-releases.
 */
#include "Version.h"

#include "InvalidValueError.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

const QRegularExpression &versionPattern()
{
    // The pattern is anchored at both ends and allows a leading "v" and the separators -, _ or .
    // between parts. A bare "-N" is an implicit post-release. For example, "v1.2-rc.1" gives
    // release "1.2", pre "rc" and preN "1", and "1.0-3" gives post 3.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^v?(?<release>\d+(?:\.\d+)*))"
                       R"((?:[-_.]?(?<pre>alpha|beta|preview|pre|rc|a|b|c)[-_.]?(?<preN>\d*))?)"
                       R"((?:-(?<postImplicit>\d+)|[-_.]?(?:post|rev|r)[-_.]?(?<post>\d*))?)"
                       R"((?:[-_.]?dev[-_.]?(?<dev>\d*))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A missing number counts as zero, so "1.0a" has pre number 0. Digits too large for 64 bits make
// toULongLong fail, and that throws.
quint64 toNumber(const QString &digits, const QString &source)
{
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok);
    if (!ok)
        throw InvalidValueError(QStringLiteral("Invalid version: '%1'").arg(source));
    return value;
}

Version::PreRelease preReleaseOf(const QString &word)
{
    const QString w = word.toLower();
    if (w == QLatin1String("a") || w == QLatin1String("alpha"))
        return Version::PreRelease::Alpha;
    if (w == QLatin1String("b") || w == QLatin1String("beta"))
        return Version::PreRelease::Beta;
    // Every other word the pattern admits (c, pre, preview, rc) ends up here as a release
    // candidate.
    return Version::PreRelease::ReleaseCandidate;
}

// Release numbers without trailing zeros, so that 1.1 and 1.1.0 compare equal.
QList<quint64> significant(QList<quint64> release)
{
    while (release.size() > 1 && release.last() == 0)
        release.removeLast();
    return release;
}

constexpr qint64 below = std::numeric_limits<qint64>::min();
constexpr qint64 above = std::numeric_limits<qint64>::max();

} // namespace

Version Version::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = versionPattern().match(trimmed);
    // The error quotes the text as given, before trimming.
    if (!match.hasMatch())
        throw InvalidValueError(QStringLiteral("Invalid version: '%1'").arg(text));

    Version version;
    for (const QString &part : match.captured(u"release").split(QLatin1Char('.')))
        version.m_release << toNumber(part, text);
    if (match.hasCaptured(u"pre")) {
        version.m_pre = preReleaseOf(match.captured(u"pre"));
        version.m_preNumber = toNumber(match.captured(u"preN"), text);
    }
    // capturedStart is non-negative whenever the group took part, even with no digits, so
    // "1.0.post" is post 0.
    if (match.hasCaptured(u"postImplicit"))
        version.m_post = toNumber(match.captured(u"postImplicit"), text);
    else if (match.capturedStart(u"post") >= 0)
        version.m_post = toNumber(match.captured(u"post"), text);
    // In the same way, "2.1.dev" gives dev 0.
    if (match.capturedStart(u"dev") >= 0)
        version.m_dev = toNumber(match.captured(u"dev"), text);
    return version;
}

QString Version::toString() const
{
    QStringList numbers;
    for (const quint64 n : m_release)
        numbers << QString::number(n);
    QString text = numbers.join(QLatin1Char('.'));
    if (m_pre) {
        // The index follows the enum order Alpha, Beta, ReleaseCandidate. So "1.2beta" prints as
        // "1.2b0", and the release numbers print as stored, trailing zeros included.
        static const char *const letters[] = {"a", "b", "rc"};
        text += QLatin1String(letters[static_cast<int>(*m_pre)]) + QString::number(m_preNumber);
    }
    if (m_post)
        text += QStringLiteral(".post") + QString::number(*m_post);
    if (m_dev)
        text += QStringLiteral(".dev") + QString::number(*m_dev);
    return text;
}

std::strong_ordering Version::operator<=>(const Version &other) const
{
    // A development release of a release sorts before its pre-releases, a
    // pre-release before the release, a post-release after it.
    const auto key = [](const Version &v) {
        // Examples of the key: 1.0.dev1 gets rank below, so it sorts before 1.0a0 (rank 0). Plain
        // 1.0 has rank above with post below, so 1.0.post2 sorts after it. A missing dev counts as
        // above, so 1.0a1.dev0 sorts before 1.0a1.
        qint64 preRank = above;
        qint64 preNumber = 0;
        if (v.m_pre) {
            preRank = static_cast<qint64>(*v.m_pre);
            preNumber = static_cast<qint64>(v.m_preNumber);
        } else if (v.m_dev && !v.m_post) {
            preRank = below;
        }
        const qint64 post = v.m_post ? static_cast<qint64>(*v.m_post) : below;
        const qint64 dev = v.m_dev ? static_cast<qint64>(*v.m_dev) : above;
        return std::tuple(preRank, preNumber, post, dev);
    };
    // Trailing zeros are dropped so that 1.1 equals 1.1.0; at least one number is kept, so 0.0
    // reduces to 0.
    const QList<quint64> mine = significant(m_release);
    const QList<quint64> theirs = significant(other.m_release);
    if (const auto order = std::lexicographical_compare_three_way(
            mine.begin(), mine.end(), theirs.begin(), theirs.end());
        order != 0)
        return order;
    return key(*this) <=> key(other);
}
