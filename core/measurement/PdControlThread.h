#pragma once

#include "MeasureSignals.h"
#include "MeasurementEnd.h"
#include "util/Worker.h"

#include <QRunnable>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

class ReadingClock;
class SiPM;

// The measurement task: holds the detector's connection for its whole run and,
// cycle after cycle, writes the setting changes the GUI queued, then reads count
// and temperature, until it is asked to stop. Runs once; start it with startTask()
// and keep it until its `finished` arrives.
//
// The requests are made from the GUI thread, the loop runs in a pool thread; the
// flags are atomics and each pending value is taken and cleared under one mutex.
class PdControlThread : public QRunnable
{
public:
    // Readings in a row without any reply of the detector's own before the loop
    // reports it as gone: about 15 s at the default read time-out of 5 s. Readings
    // that give no value for other reasons end the loop once there are as many in a
    // row and they have gone on for as many read time-outs: the detector's replies
    // then cannot be read.
    static constexpr int SILENT_CYCLES = 3;

    // Logs the detector's text form, which queries the device in the calling
    // thread; a failure there reaches the caller.
    // The readings are numbered and stamped by `clock`, which a run shares between the
    // tasks it starts one after another; a clock of the task's own without one.
    explicit PdControlThread(
        std::shared_ptr<SiPM> photodetector, std::shared_ptr<ReadingClock> clock = {});

    MeasureSignals *signalObject() const { return m_signals.get(); }
    std::shared_ptr<SiPM> detector() const { return m_detector; }

    void stopThread();
    void setBaseline(int baseline);
    void setAutoZero();
    void setToggleTempComp(bool temp_comp);
    void setChangePrecision(int precision);
    void disconnectPd();
    // The baseline the detector holds as the task starts, which its readings carry on,
    // through the baselines the task writes and its zeroings; set before the start.
    void setKnownBaseline(std::optional<int> baseline) { m_knownBaseline = baseline; }
    // The console's zero offset, subtracted from each count as its reading is made:
    // the one in force as the task starts, set before the start, and a change, taken
    // between two readings with its event.
    void setInitialZeroOffset(qint64 offset) { m_zeroOffset = offset; }
    void setZeroOffset(std::optional<qint64> offset);
    // An event the loop emits at its place among the readings, before its next reading.
    void addEvent(const QString &text);
    // The events handed in and not yet emitted, which a loop that has ended never will.
    QStringList takeEvents();

    void run() override;

private:
    enum class Outcome { Continue, Leave };

    bool _connect();
    Outcome _runCycle();
    Outcome _applyPendingZero();
    Outcome _applyPendingSettings();
    Outcome _readOnce();
    Outcome _dropReading(
        const std::exception_ptr &error, std::chrono::steady_clock::time_point started);
    void _close();
    void _comError(const ErrorInfo &error, MeasurementEnd why);
    void _emitEvent(const QString &text);
    void _emitPendingEvents();

    void _autoZero();
    void _changeBaseline(int baseline);
    void _toggleTempComp(bool temp_comp);
    void _changePrecision(int precision);

    template <typename T> std::optional<T> _take(std::optional<T> &pending);

    std::shared_ptr<SiPM> m_detector;
    const std::shared_ptr<ReadingClock> m_clock;
    std::unique_ptr<MeasureSignals, DeleteInOwnThread> m_signals { new MeasureSignals };

    std::atomic_bool m_stop = false;
    std::atomic_bool m_disconnect = false;
    std::atomic_bool m_auto_zero = false;
    // Touched by the loop only.
    int m_silent_cycles = 0;
    int m_failed_readings = 0;
    std::chrono::steady_clock::time_point m_failing_since;
    // The last failure of the readings in a row that was not silence; there is one
    // whenever the run ends as unreadable rather than silent.
    std::exception_ptr m_unreadable;
    MeasurementEnd m_end = MeasurementEnd::Stopped;
    std::optional<int> m_knownBaseline;
    qint64 m_zeroOffset = 0;

    std::mutex m_pendingMutex;
    std::optional<int> m_baseline;
    std::optional<bool> m_temp_comp;
    std::optional<int> m_precision;
    // A change of the zero offset waiting: none, or the offset (none for off).
    std::optional<std::optional<qint64>> m_pendingZeroOffset;
    QStringList m_events;
};
