#pragma once

#include "DetectorFollower.h"
#include "DetectorSettings.h"
#include "ErrorInfo.h"
#include "MeasurementEnd.h"
#include "Reading.h"
#include "SerialPortEntry.h"
#include "TavrinDeviceDetails.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PdControlThread;
class QThreadPool;
class ReadingClock;
class ReadingOutput;
class SiPM;
class Worker;

// One detector's measurement, as the console and the command line both run it: owns
// the detector, starts and stops the measurement task, hands setting changes to it,
// zeroes, and, with reconnecting on, follows a detector that went away until it is
// back, gives it its settings again and measures on.
//
// A run lasts from start() until the measurement ends and is not followed; its readings
// are numbered and stamped by one clock, across re-plugs too. Readings and events come
// through `reading` and `event` from the measurement task's thread while a task runs
// (connect with Qt::DirectConnection to take them there, or queued to take them in
// order in another thread), and from the session's own thread otherwise. Everything
// else belongs to the session's thread, which needs a running event loop.
class MeasurementSession : public QObject
{
    Q_OBJECT

public:
    MeasurementSession(
        QThreadPool *pool, PortLister lister = system_ports, QObject *parent = nullptr);
    ~MeasurementSession() override;

    // A detector without an identity is never followed.
    void setDetector(std::shared_ptr<SiPM> detector);
    // Also remembers who the detector is and the settings it holds, which is what
    // following it needs to find it again and to give them back.
    void setDetector(std::shared_ptr<SiPM> detector, const TavrinDeviceDetails &identity,
        const DetectorSettings &settings);
    std::shared_ptr<SiPM> detector() const { return m_detector; }
    const std::optional<TavrinDeviceDetails> &identity() const { return m_identity; }
    const DetectorSettings &settings() const { return m_settings; }

    // Where a lost detector is searched for; the system's ports unless set.
    void setPortLister(PortLister lister);
    // Searches the one port only, whatever else the search would look at.
    void setFollowedPort(const QString &port);
    void setReconnect(bool on);
    // How long a lost detector is searched for; a change counts from the next loss.
    void setReconnectTimeout(std::chrono::milliseconds timeout);

    bool hasDetector() const { return m_detector != nullptr; }
    bool isRunning() const { return m_running; }
    // The detector went away and is searched for.
    bool isReconnecting() const { return m_lost.isValid(); }
    // The measurement ended with the detector gone, and it is, or is about to be, searched for.
    bool isFollowing() const { return m_followWhenStopped || isReconnecting(); }
    // Readings of the current run handed to the outputs so far.
    qint64 readings() const { return m_delivered; }

    // Every reading and event from now on goes to `output` too, on the measurement's
    // thread, until it is removed; the session does not own it. An output that waits for
    // room holds back a removal until it has taken the reading in hand.
    void addOutput(ReadingOutput *output);
    void removeOutput(ReadingOutput *output);
    // The console's zero offset (none while off), subtracted from each count as its
    // reading is made; a change is an event of the run, at its place among the readings.
    void setZeroOffset(std::optional<qint64> offset);
    std::optional<qint64> zeroOffset() const { return m_zeroOffset; }
    // A run ends after this many readings; later ones are neither handed on nor told.
    void setReadingLimit(qint64 limit) { m_readingLimit = limit; }
    // The moment the clock of each later run counts from, instead of the run's start:
    // sessions given the same anchor stamp their readings on one time line.
    void setClockAnchor(const Stamp &anchor) { m_clockAnchor = anchor; }

    // Starts a run; the next one waits for a task still stopping.
    void start();
    // Ends the run, the following of a lost detector included.
    void stop();
    // Ends the run and lets go of the detector; `disconnected` follows.
    void disconnect();

    // Each remembers the setting, to give it back after a re-plug (the baseline also as
    // the one the readings carry), and has a running task write it between two readings. False when
    // no task runs and nothing waits for the detector: the caller writes it to the detector itself.
    bool setBaseline(int baseline);
    bool setTempComp(bool temp_comp);
    bool setPrecision(int precision);
    // Zeroes the detector: in the running task, else in a task of its own. `zeroed` or
    // `zero_failed` follows.
    void zero();
    // An event of the run, put among the readings where it happened.
    void addEvent(const QString &text);
    // The rows that tell at a recording's start which detector it is and how it is set.
    QStringList settingsEvents() const;
    // Now on the run's clock, or on a clock of its own between runs.
    Stamp now() const;

signals:
    void reading(const Reading &reading);
    void event(const QString &text, const Stamp &time);
    void zeroed(int baseline);
    void zero_failed();
    // The measurement ended on the detector's fault and is not followed: `why` tells
    // whether it went away, its replies could not be read, or it refused a setting.
    void failed(MeasurementEnd why, const ErrorInfo &error);
    // An error of an unexpected kind ended the measurement.
    void unexpected_error(const ErrorInfo &error);
    // The run has ended; no reading comes until the next start().
    void stopped();
    void disconnected();
    // The detector ("SIPM-A1-1042") went away during a measurement and is searched for.
    void detector_lost(const QString &detector);
    // Once a second while it is searched for: the seconds since the loss was noticed.
    void waiting(const QString &detector, int seconds);
    // The search has ended, with the detector back or not.
    void reconnect_ended();
    // The detector measures again, gap_ms after its last reading before it went away;
    // comes from the task's thread just before its first reading back.
    void detector_back(qint64 gap_ms);
    // The detector did not come back within the time: the run has ended.
    void gave_up(const QString &message);

private:
    void _startTask();
    std::shared_ptr<PdControlThread> _makeTask(std::shared_ptr<SiPM> detector);
    void _wire(PdControlThread &task);
    // In the task's thread.
    void _taskReading(PdControlThread &task, Reading reading);
    // To the outputs, then to the receivers: in the task's thread while a task runs.
    void _handOnEvent(const QString &text, const Stamp &time);
    void _taskError(const ErrorInfo &error);
    void _taskEnded(MeasurementEnd why);
    void _taskFinished();
    bool _shouldFollow(MeasurementEnd why) const;
    void _waitForDetector();
    void _detectorFound(const TavrinDeviceDetails &found);
    void _giveUp();
    void _endWaiting();
    void _showWaiting();
    void _endRun();
    void _releaseDetector();
    void _emitEvent(const QString &text);
    // Has the running task write a setting; true too while the detector is away, as it
    // is given back when it returns.
    template <typename Write> bool _handToTask(Write write);

    QThreadPool *const m_pool;
    std::shared_ptr<SiPM> m_detector;
    std::optional<TavrinDeviceDetails> m_identity;
    DetectorSettings m_settings;
    std::shared_ptr<ReadingClock> m_clock;
    std::optional<Stamp> m_clockAnchor;
    std::shared_ptr<PdControlThread> m_task;
    std::shared_ptr<Worker> m_zeroWorker;
    DetectorFollower m_follower;
    bool m_reconnect = false;
    std::chrono::milliseconds m_reconnectTimeout = DetectorFollower::DEFAULT_TIMEOUT;
    bool m_running = false;
    bool m_startPending = false;
    bool m_disconnectRequested = false;
    bool m_taskZeroPending = false;
    // The task reported its detector gone; the search starts once the task has ended.
    bool m_followWhenStopped = false;
    std::optional<ErrorInfo> m_lostError;
    // The baseline the detector holds, where known: its readings carry it.
    std::optional<int> m_knownBaseline;
    std::optional<qint64> m_zeroOffset;
    // Since the loss was noticed; invalid unless the detector is searched for.
    QElapsedTimer m_lost;
    std::chrono::steady_clock::time_point m_noticed;
    QTimer m_waitTicker;
    // Shared with the task's thread: the last reading's time, and whether the next
    // reading is the first one back after a re-plug.
    std::atomic<std::chrono::steady_clock::time_point> m_lastReading {};
    std::atomic_bool m_backPending = false;
    std::atomic<qint64> m_readingLimit = 0;
    std::atomic<qint64> m_delivered = 0;
    // Taken while the outputs are handed something, and to change them.
    std::mutex m_outputsMutex;
    std::vector<ReadingOutput *> m_outputs;
};
