/*
 * Opens the log on a file in its own temporary folder and closes it on destruction. text() rereads
 * the file on each call, so it returns everything written so far.
 */
#include "LogCapture.h"

#include "Log.h"

#include <QFile>

// m_dir and m_path are declared before m_open, so both are ready here. If the folder is invalid,
// Log::open is never called.
LogCapture::LogCapture()
    : m_open(m_dir.isValid() && Log::open(m_path, false))
{ }

LogCapture::~LogCapture()
{
    Log::close();
}

QString LogCapture::text() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

int LogCapture::errorRecords(const QString &logger) const
{
    // Counts occurrences of " - <logger> - ERROR - " in the whole file.
    return static_cast<int>(text().count(QStringLiteral(" - %1 - ERROR - ").arg(logger)));
}
