#include "Log.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Qt's message handler is a plain function, so the file it writes to has to be
// reachable from it; this is the only such state and it is guarded by its mutex.
struct Sink
{
    QMutex mutex;
    QFile file;
    // The handler that was in place before ours: Qt's own, or Qt Test's.
    std::atomic<QtMessageHandler> previous = nullptr;
    std::atomic_bool debug = false;
};

Sink &sink()
{
    static Sink instance;
    return instance;
}

bool isQtsOwn(const QMessageLogContext &context)
{
    const char *category = context.category;
    return !category || qstrcmp(category, "default") == 0 || qstrncmp(category, "qt.", 3) == 0;
}

QString loggerName(const QMessageLogContext &context)
{
    const char *category = context.category;
    if (!category || qstrcmp(category, "default") == 0)
        return QStringLiteral("root");
    return QString::fromUtf8(category);
}

// Qt's own warnings and every fatal message also reach the handler before ours,
// so they show on standard error (and a test still sees them).
void passOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool loud
        = type == QtFatalMsg || (type != QtDebugMsg && type != QtInfoMsg && isQtsOwn(context));
    const QtMessageHandler previous = sink().previous;
    if (loud && previous)
        previous(type, context, message);
}

void writeRecord(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray record
        = Log::formatRecord(QDateTime::currentDateTime(), loggerName(context), type, message)
              .toUtf8();
    {
        Sink &s = sink();
        const QMutexLocker lock(&s.mutex);
        if (s.file.isOpen()) {
            s.file.write(record);
            s.file.flush();
        }
    }
    passOn(type, context, message);
}

#ifdef Q_OS_UNIX
// The log lives under a fixed name in a shared folder: never follow a symbolic link
// there, and never truncate anything but a regular file of our own.
int openOwnRegularFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat status
    {
    };
    const bool ours = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::geteuid() && status.st_nlink == 1;
    if (!ours || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool openFile(QFile &file, const QString &path)
{
    const int fd = openOwnRegularFile(path);
    if (fd < 0)
        return false;
    file.setFileName(path);
    if (file.open(fd, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}
#else
bool openFile(QFile &file, const QString &path)
{
    file.setFileName(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}
#endif

} // namespace

bool Log::open(const QString &path, bool debug)
{
    Sink &s = sink();
    bool opened = false;
    {
        const QMutexLocker lock(&s.mutex);
        s.file.close();
        opened = openFile(s.file, path);
    }
    setDebug(debug);
    if (!opened) {
        close();
        return false;
    }
    const QtMessageHandler previous = qInstallMessageHandler(writeRecord);
    if (previous != writeRecord)
        s.previous = previous;
    return true;
}

void Log::close()
{
    Sink &s = sink();
    const QtMessageHandler replaced = qInstallMessageHandler(s.previous);
    if (replaced != writeRecord)
        qInstallMessageHandler(replaced); // ours was not in place
    const QMutexLocker lock(&s.mutex);
    s.file.close();
    s.previous = nullptr;
}

QString Log::path()
{
    Sink &s = sink();
    const QMutexLocker lock(&s.mutex);
    return s.file.isOpen() ? s.file.fileName() : QString();
}

void Log::setDebug(bool debug)
{
    sink().debug = debug;
    // Qt's own categories stay quiet at DEBUG; ours follow the switch.
    QLoggingCategory::setFilterRules(
        debug ? QStringLiteral("*.debug=true\nqt.*.debug=false") : QStringLiteral("*.debug=false"));
}

bool Log::isDebug()
{
    return sink().debug;
}

QString Log::levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
    case QtFatalMsg:
        break;
    }
    return QStringLiteral("ERROR");
}

QString Log::formatRecord(
    const QDateTime &time, const QString &logger, QtMsgType type, const QString &message)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ") + logger
        + QStringLiteral(" - ") + levelName(type) + QStringLiteral(" - ") + message
        + QLatin1Char('\n');
}
