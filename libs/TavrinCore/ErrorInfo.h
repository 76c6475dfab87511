#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <exception>

// One caught error as a value that can cross threads in queued signals: its kind,
// its message and the printable report, one line per entry, each ending in "\n".
// The report names the error and every cause kept with std::throw_with_nested,
// innermost last.
class ErrorInfo
{
public:
    ErrorInfo() = default;
    ErrorInfo(QString kind, QString message, QStringList trace);

    static ErrorInfo fromException(const std::exception_ptr &error);
    static ErrorInfo fromCurrentException();

    QString kind() const { return m_kind; }
    QString message() const { return m_message; }
    QStringList trace() const { return m_trace; }
    // The trace lines joined with nothing in between.
    QString text() const { return m_trace.join(QString()); }

    bool operator==(const ErrorInfo &other) const = default;

private:
    QString m_kind;
    QString m_message;
    QStringList m_trace;
};

Q_DECLARE_METATYPE(ErrorInfo)
