/*
 * Wraps QtKeychain's read, write and delete jobs under one service name, each job started at once
 * and answering through its finished signal, which read and write turn into readFinished or
 * writeFinished; remove reports nothing back.
 */
#include "PasswordKeyring.h"

#include <qt6keychain/keychain.h>

namespace {

QString service()
{
    return QString::fromLatin1(PasswordKeyring::SERVICE);
}

// Nothing may fall back to a file of the keyring library's own.
template <typename Job> Job *makeJob(const QString &key, QObject *parent)
{
    auto *job = new Job(service(), parent);
    // The job deletes itself after finished, so the lambdas below may use the job pointer only
    // while they handle that signal.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

PasswordKeyring::PasswordKeyring(QObject *parent)
    : QObject(parent)
{ }

void PasswordKeyring::read(const QString &key)
{
    auto *job = makeJob<QKeychain::ReadPasswordJob>(key, this);
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        // A missing entry is no failure: it is reported as an empty password with an empty error.
        if (job->error() == QKeychain::NoError)
            emit readFinished(job->textData(), {});
        else if (job->error() == QKeychain::EntryNotFound)
            emit readFinished({}, {});
        else
            emit readFinished({}, job->errorString());
    });
    job->start();
}

void PasswordKeyring::write(const QString &key, const QString &password)
{
    auto *job = makeJob<QKeychain::WritePasswordJob>(key, this);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        emit writeFinished(job->error() == QKeychain::NoError ? QString() : job->errorString());
    });
    job->start();
}

void PasswordKeyring::remove(const QString &key)
{
    makeJob<QKeychain::DeletePasswordJob>(key, this)->start();
}
