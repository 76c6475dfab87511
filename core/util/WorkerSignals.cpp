/*
 * Registers ErrorInfo as a metatype so that queued error signals can carry it.
 */
#include "WorkerSignals.h"

WorkerSignals::WorkerSignals(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ErrorInfo>();
}
