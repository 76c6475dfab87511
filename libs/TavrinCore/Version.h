#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <compare>
#include <optional>

// A parsed version text: release numbers, and optionally a pre-release (a, b, rc),
// a post-release and a development release, each with a number.
class Version
{
public:
    enum class PreRelease { Alpha, Beta, ReleaseCandidate };

    // Throws InvalidValueError for text that has no version form.
    static Version parse(const QString &text);

    QList<quint64> release() const { return m_release; }
    std::optional<PreRelease> preRelease() const { return m_pre; }
    std::optional<quint64> preNumber() const { return m_pre ? std::optional(m_preNumber) : std::nullopt; }
    std::optional<quint64> post() const { return m_post; }
    std::optional<quint64> dev() const { return m_dev; }

    // Normalised text, for example "1.2.0b1", "1.0.post2", "2.1.dev0".
    QString toString() const;

    std::strong_ordering operator<=>(const Version &other) const;
    bool operator==(const Version &other) const { return (*this <=> other) == 0; }

private:
    Version() = default;

    QList<quint64> m_release;
    std::optional<PreRelease> m_pre;
    quint64 m_preNumber = 0;
    std::optional<quint64> m_post;
    std::optional<quint64> m_dev;
};

Q_DECLARE_METATYPE(Version)
