#pragma once

#include <QString>

// The text form of one named value in a debug record: integers in decimal, truth
// values as "True"/"False", text as it is.
class LogValue
{
public:
    LogValue(int value) : m_text(QString::number(value)) { }
    LogValue(qint64 value) : m_text(QString::number(value)) { }
    LogValue(double value) : m_text(QString::number(value)) { }
    LogValue(bool value) : m_text(value ? QStringLiteral("True") : QStringLiteral("False")) { }
    LogValue(const QString &value) : m_text(value) { }
    LogValue(const char *value) : m_text(QString::fromUtf8(value)) { }

    QString text() const { return m_text; }

private:
    QString m_text;
};
