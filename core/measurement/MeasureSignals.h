#pragma once

#include "ErrorInfo.h"
#include "MeasurementEnd.h"
#include "Reading.h"

#include <QObject>

// The signals of a PdControlThread. Made in the thread that makes the task, so that
// its receivers there get the signals queued, in the order of emission.
class MeasureSignals : public QObject
{
    Q_OBJECT

public:
    explicit MeasureSignals(QObject *parent = nullptr);

signals:
    // The new baseline after a zeroing the loop carried out.
    void baseline(int baseline);
    void com_error(const ErrorInfo &error);
    // One reading: the count and the temperature in degrees Celsius.
    void data_signal(int count, double temperature);
    // The same reading, numbered and stamped as its reply arrived; follows data_signal.
    void reading_signal(const Reading &reading);
    // The task has ended because disconnection was asked for; follows finished.
    void disconnect_pd();
    void finished();
    // Why the loop ended; comes just before finished.
    void ended(MeasurementEnd why);
    // An event of the run at its place among the readings: a setting written between two
    // readings, a zeroing and its result, or a text handed in by addEvent().
    void event_signal(const QString &text, const Stamp &time);
    // An error of an unexpected kind ended the loop.
    void unhandled_signal(const ErrorInfo &error);
};
