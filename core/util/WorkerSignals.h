#pragma once

#include "ErrorInfo.h"

#include <QObject>
#include <QVariant>

// The signals of a Worker. Made in the thread that makes the task, so that its
// receivers there get the signals queued.
class WorkerSignals : public QObject
{
    Q_OBJECT

public:
    explicit WorkerSignals(QObject *parent = nullptr);

signals:
    // Always emitted, and always last.
    void finished();
    void error(const ErrorInfo &error);
    void result(const QVariant &value);
};
