#pragma once

#include <QString>

#include <memory>

class QLockFile;

// A log file name that no other running program of ours writes to. The log keeps its
// fixed name while one program runs; a second one started meanwhile must not replace
// what the first still writes, so it takes "Name (2).log", and so on. Each name is
// held by a lock file beside it ("Name.log.lock") for as long as the claim lives; the
// lock of a program that ended without letting go is taken over.
class LogFileClaim
{
public:
    // The wanted name and the next ones up to "(9)".
    static constexpr int NAMES = 9;

    explicit LogFileClaim(const QString &wanted);
    ~LogFileClaim();
    LogFileClaim(LogFileClaim &&) noexcept;
    LogFileClaim &operator=(LogFileClaim &&) noexcept;

    // The name to log to. Where no lock file can be made at all (a folder that takes no
    // new files) it is the wanted one, unclaimed, as without locks; empty when every
    // name is held by another program.
    QString path() const { return m_path; }
    bool isWanted() const { return m_path == m_wanted; }
    // "Name (n).log" beside the wanted "Name.log"; the wanted name itself for n = 1.
    static QString nameNumbered(const QString &wanted, int number);

private:
    QString m_wanted;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
