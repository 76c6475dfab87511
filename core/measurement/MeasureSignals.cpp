/*
 * Registers the payload types so these signals can travel over queued connections.
 */
#include "MeasureSignals.h"

MeasureSignals::MeasureSignals(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ErrorInfo>();
    qRegisterMetaType<Reading>();
    qRegisterMetaType<Stamp>();
    qRegisterMetaType<MeasurementEnd>();
}
