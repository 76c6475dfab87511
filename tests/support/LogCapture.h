#pragma once

#include <QString>
#include <QTemporaryDir>

// Routes every log record into a file of its own for as long as it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    bool isOpen() const { return m_open; }
    QString text() const;
    // Records written at ERROR through the given logger.
    int errorRecords(const QString &logger) const;

private:
    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("capture.log"));
    bool m_open = false;
};
