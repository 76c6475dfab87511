/*
 * Runs a bound function once in a pool thread and reports the outcome through a separate
 * WorkerSignals object. The deleter and startTask make sure that object is deleted in its own
 * thread and that a task outlives its run.
 */
#include "Worker.h"

#include <QThread>
#include <QThreadPool>

void DeleteInOwnThread::operator()(QObject *object) const
{
    if (object->thread() == QThread::currentThread())
        delete object;
    else
        object->deleteLater();
}

void startTask(QThreadPool &pool, std::shared_ptr<QRunnable> task)
{
    task->setAutoDelete(false);
    // Auto-delete is off, so the shared pointer captured by the lambda is what keeps the task
    // alive until run() returns.
    pool.start([task = std::move(task)] { task->run(); });
}

Worker::Worker(Function function)
    : m_function(std::move(function))
{
    setAutoDelete(false);
}

void Worker::run()
{
    try {
        const QVariant value = m_function();
        emit m_signals->result(value);
    } catch (...) {
        emit m_signals->error(ErrorInfo::fromCurrentException());
    }
    emit m_signals->finished();
}
