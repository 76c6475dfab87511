#include "Log.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// Qt's message handler is a plain function, so the file it writes to has to be
// reachable from it; this is the only such state and it is guarded by its mutex.
struct Sink
{
    QMutex mutex;
    QFile file;
    std::atomic_bool debug = false;
};

Sink &sink()
{
    static Sink instance;
    return instance;
}

QString loggerName(const QMessageLogContext &context)
{
    const char *category = context.category;
    if (!category || qstrcmp(category, "default") == 0)
        return QStringLiteral("root");
    return QString::fromUtf8(category);
}

void writeRecord(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray record =
        Log::formatRecord(QDateTime::currentDateTime(), loggerName(context), type, message).toUtf8();
    Sink &s = sink();
    const QMutexLocker lock(&s.mutex);
    if (!s.file.isOpen())
        return;
    s.file.write(record);
    s.file.flush();
}

} // namespace

bool Log::open(const QString &path, bool debug)
{
    Sink &s = sink();
    {
        const QMutexLocker lock(&s.mutex);
        s.file.close();
        s.file.setFileName(path);
        if (!s.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            qInstallMessageHandler(nullptr);
            setDebug(debug);
            return false;
        }
    }
    qInstallMessageHandler(writeRecord);
    setDebug(debug);
    return true;
}

void Log::close()
{
    qInstallMessageHandler(nullptr);
    Sink &s = sink();
    const QMutexLocker lock(&s.mutex);
    s.file.close();
}

void Log::setDebug(bool debug)
{
    sink().debug = debug;
    // Qt's own categories stay quiet at DEBUG; ours follow the switch.
    QLoggingCategory::setFilterRules(debug ? QStringLiteral("*.debug=true\nqt.*.debug=false")
                                           : QStringLiteral("*.debug=false"));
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

QString Log::formatRecord(const QDateTime &time, const QString &logger, QtMsgType type,
                          const QString &message)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ") + logger
           + QStringLiteral(" - ") + levelName(type) + QStringLiteral(" - ") + message
           + QLatin1Char('\n');
}
