/*
 * Claims the first of up to NAMES numbered log names whose lock file this process can take. The
 * lock is kept inside the claim so the name stays held until the claim is destroyed.
 */
#include "LogFileClaim.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

LogFileClaim::LogFileClaim(const QString &wanted)
    : m_wanted(wanted)
{
    for (int number = 1; number <= NAMES; ++number) {
        const QString path = nameNumbered(wanted, number);
        auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        // Only a lock whose program has ended is stale, however long one has run.
        lock->setStaleLockTime(0);
        // tryLock(0) returns at once; on success the lock moves into the claim, which keeps it
        // held.
        if (lock->tryLock(0)) {
            m_path = path;
            m_lock = std::move(lock);
            return;
        }
        // Any failure other than another program holding the lock means no lock can be made here,
        // so the wanted name is used unclaimed. If all nine names are held, m_path stays empty.
        if (lock->error() != QLockFile::LockFailedError) {
            m_path = wanted;
            return;
        }
    }
}

LogFileClaim::~LogFileClaim() = default;
LogFileClaim::LogFileClaim(LogFileClaim &&) noexcept = default;
LogFileClaim &LogFileClaim::operator=(LogFileClaim &&) noexcept = default;

QString LogFileClaim::nameNumbered(const QString &wanted, int number)
{
    if (number <= 1)
        return wanted;
    const QFileInfo file(wanted);
    const QString suffix = file.suffix();
    // For "run.log" and number 2 this gives "run (2).log", and "run" gives "run (2)".
    // completeBaseName keeps the earlier dots, so "a.b.log" becomes "a.b (2).log".
    const QString base = suffix.isEmpty() ? file.fileName() : file.completeBaseName();
    const QString name = QStringLiteral("%1 (%2)").arg(base).arg(number)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return file.dir().filePath(name);
}
