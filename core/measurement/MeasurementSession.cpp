/*
 * Runs one detector's measurement by handing a PdControlThread to the pool and reacting to its
 * signals. Readings and events are handled in the task's thread and handed to the outputs under
 * m_outputsMutex; errors, the end reason and the finish arrive queued in the session's thread.
 * When a task ends with its detector gone and following is allowed, the DetectorFollower searches
 * for it, and a found detector gets a fresh task with the remembered settings and the run's clock.
 * Requests made while a task is still ending are only flags, acted on in _taskFinished once the
 * port is closed.
 */
#include "MeasurementSession.h"

#include "DeviceConnectionError.h"
#include "PdControlThread.h"
#include "ReadingClock.h"
#include "ReadingOutput.h"
#include "RecordingEvent.h"
#include "SerialPortError.h"
#include "SiPM.h"
#include "TavrinError.h"
#include "util/LoggingFunctions.h"
#include "util/Worker.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcSession, "core.measurement.MeasurementSession")

constexpr std::chrono::seconds WAIT_TICK { 1 };

// A DeviceConnectionError or SerialPortError means the detector went away; any other error,
// including ones that are not TavrinErrors, does not.
bool wentAway(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DeviceConnectionError &) {
        return true;
    } catch (const SerialPortError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Milliseconds as seconds with one decimal, e.g. 600000 ms gives "600.0".
QString seconds(std::chrono::milliseconds span)
{
    return QString::number(static_cast<double>(span.count()) / 1000.0, 'f', 1);
}

} // namespace

MeasurementSession::MeasurementSession(QThreadPool *pool, PortLister lister, QObject *parent)
    : QObject(parent)
    , m_pool(pool)
    , m_follower(std::move(lister))
{
    connect(&m_follower, &DetectorFollower::found, this, &MeasurementSession::_detectorFound);
    connect(&m_follower, &DetectorFollower::gave_up, this, &MeasurementSession::_giveUp);
    // Ticks `waiting` once a second while a lost detector is searched for.
    m_waitTicker.setInterval(WAIT_TICK);
    connect(&m_waitTicker, &QTimer::timeout, this, &MeasurementSession::_showWaiting);
}

MeasurementSession::~MeasurementSession() = default;

// Clearing the identity means this detector is never followed, and clearing the known baseline
// means readings carry none until a zeroing or setBaseline gives one.
void MeasurementSession::setDetector(std::shared_ptr<SiPM> detector)
{
    m_detector = std::move(detector);
    m_identity.reset();
    m_knownBaseline.reset();
}

void MeasurementSession::setDetector(std::shared_ptr<SiPM> detector,
    const TavrinDeviceDetails &identity, const DetectorSettings &settings)
{
    // Goes first because the one-argument overload resets identity and baseline, which are then
    // set here.
    setDetector(std::move(detector));
    m_identity = identity;
    m_settings = settings;
    m_knownBaseline = settings.baseline;
}

void MeasurementSession::setPortLister(PortLister lister)
{
    m_follower.setPortLister(std::move(lister));
}

void MeasurementSession::setFollowedPort(const QString &port)
{
    m_follower.setOnlyPort(port);
}

void MeasurementSession::setReconnect(bool on)
{
    m_reconnect = on;
    // Turning reconnecting off during a search ends it now through _giveUp, with `failed` or
    // `gave_up` as the case may be.
    if (!on && isFollowing())
        _giveUp();
}

void MeasurementSession::setReconnectTimeout(std::chrono::milliseconds timeout)
{
    m_reconnectTimeout = timeout;
}

void MeasurementSession::addOutput(ReadingOutput *output)
{
    const std::lock_guard lock(m_outputsMutex);
    m_outputs.push_back(output);
}

void MeasurementSession::removeOutput(ReadingOutput *output)
{
    const std::lock_guard lock(m_outputsMutex);
    std::erase(m_outputs, output);
}

void MeasurementSession::start()
{
    // While reconnecting, m_detector is the lost one; the follower's find starts the next task
    // instead.
    if (!m_detector || isReconnecting()) {
        log_debug(lcSession(), QStringLiteral("No detector to measure with"));
        return;
    }
    // A task that is still stopping holds the port; the next one waits for it.
    if (m_task) {
        // _taskFinished calls start() again once the old task has released the port.
        m_startPending = true;
        return;
    }
    // Each run gets a new clock, so readings are stamped from this run's start unless an anchor
    // puts every session on one time line.
    m_clock = m_clockAnchor ? std::make_shared<ReadingClock>(*m_clockAnchor)
                            : std::make_shared<ReadingClock>();
    // Zeroed so that the reading limit counts this run only, and no gap or "back" row leaks in
    // from an earlier run.
    m_delivered = 0;
    m_lastReading = std::chrono::steady_clock::time_point {};
    m_backPending = false;
    _startTask();
}

void MeasurementSession::_startTask()
{
    std::shared_ptr<PdControlThread> task;
    try {
        // Only a TavrinError is caught here; anything else propagates to the caller of start().
        task = _makeTask(m_detector);
    } catch (const TavrinError &) {
        const std::exception_ptr caught = std::current_exception();
        const ErrorInfo error = ErrorInfo::fromException(caught);
        log_traceback(lcSession(), error);
        // A failure with an unexpected kind of error is reported as Failed and never followed.
        const MeasurementEnd why = wentAway(caught) ? MeasurementEnd::Gone : MeasurementEnd::Failed;
        // Gone between the search and the start: followed like a detector lost later.
        if (_shouldFollow(why)) {
            m_lostError = error;
            _waitForDetector();
            return;
        }
        emit failed(why, error);
        _endRun();
        return;
    }
    log_function_start(lcSession(), QStringLiteral("startMeasurement"),
        { { QStringLiteral("detector"), m_detector->toString() } });
    // m_task is set before the task starts, so stop() and disconnect() can reach it at once.
    m_task = task;
    m_running = true;
    startTask(*m_pool, std::move(task));
}

std::shared_ptr<PdControlThread> MeasurementSession::_makeTask(std::shared_ptr<SiPM> detector)
{
    // Every task of a run shares m_clock, so readings after a re-plug continue on the same time
    // line.
    auto task = std::make_shared<PdControlThread>(std::move(detector), m_clock);
    task->setKnownBaseline(m_knownBaseline);
    // With no offset set, the task starts with 0.
    task->setInitialZeroOffset(m_zeroOffset.value_or(0));
    _wire(*task);
    return task;
}

void MeasurementSession::_wire(PdControlThread &task)
{
    // Readings and events are connected directly so they run in the task's thread, before the task
    // goes on; the others use the default connection and arrive queued in the session's thread.
    const MeasureSignals *signals_ = task.signalObject();
    PdControlThread *const running = &task;
    connect(
        signals_, &MeasureSignals::reading_signal, this,
        [this, running](const Reading &reading) { _taskReading(*running, reading); },
        Qt::DirectConnection);
    connect(signals_, &MeasureSignals::event_signal, this, &MeasurementSession::_handOnEvent,
        Qt::DirectConnection);
    connect(signals_, &MeasureSignals::baseline, this, [this](int baseline) {
        // A zeroing the running task did: it is answered, and the baseline is remembered for
        // readings and for a re-plug.
        m_taskZeroPending = false;
        m_settings.baseline = baseline;
        m_knownBaseline = baseline;
        emit zeroed(baseline);
    });
    // Only remembered, to go with a later `failed`; the end itself comes through `ended`.
    connect(signals_, &MeasureSignals::com_error, this, &MeasurementSession::_taskError);
    connect(signals_, &MeasureSignals::ended, this, &MeasurementSession::_taskEnded);
    connect(signals_, &MeasureSignals::finished, this, &MeasurementSession::_taskFinished);
    connect(signals_, &MeasureSignals::unhandled_signal, this, [this](const ErrorInfo &error) {
        log_traceback(lcSession(), error);
        emit unexpected_error(error);
    });
}

// In the task's thread, so that the outputs that take readings there see the row that
// says the detector is back before its first reading.
void MeasurementSession::_taskReading(PdControlThread &task, Reading reading)
{
    const qint64 limit = m_readingLimit;
    // A limit of 0 means no limit. Past the limit, a reading that the stopping task still sends is
    // dropped and the stop asked again.
    if (limit > 0 && m_delivered >= limit) {
        task.stopThread();
        return;
    }
    // exchange makes only the first reading after a re-plug add the row: last reading at 10.0 s
    // and first back at 25.3 s gives a gap of 15300 ms.
    if (m_backPending.exchange(false)) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(
            reading.time.monotonic - m_lastReading.load());
        // Handed to the outputs before the reading itself, so a recording shows the detector back
        // before its first reading.
        _handOnEvent(RecordingEvent::reconnected(gap), reading.time);
        emit detector_back(gap.count());
    }
    m_lastReading = reading.time.monotonic;
    {
        // Holding the lock makes removeOutput wait until no output is in the middle of a take.
        const std::lock_guard lock(m_outputsMutex);
        for (ReadingOutput *output : m_outputs)
            output->take(reading);
    }
    // With limit 3, the readings leave delivered at 1, 2 and 3, and the third asks the task to
    // stop; with limit 0 the equality never holds.
    if (++m_delivered == limit)
        task.stopThread();
    emit this->reading(reading);
}

void MeasurementSession::_handOnEvent(const QString &text, const Stamp &time)
{
    {
        const std::lock_guard lock(m_outputsMutex);
        for (ReadingOutput *output : m_outputs)
            output->takeEvent(text, time);
    }
    emit event(text, time);
}

void MeasurementSession::_taskError(const ErrorInfo &error)
{
    log_traceback(lcSession(), error);
    m_lostError = error;
}

// Comes after the task's last reading and error, before its finished.
void MeasurementSession::_taskEnded(MeasurementEnd why)
{
    // Stopped is the normal end; Failed has already been reported through unhandled_signal as
    // unexpected_error.
    if (why == MeasurementEnd::Stopped || why == MeasurementEnd::Failed)
        return;
    // m_running is false once stop() or a give-up has run, so a Gone after a stop request is
    // reported rather than followed; following waits for finished because the task still holds the
    // port.
    if (m_running && _shouldFollow(why)) {
        m_followWhenStopped = true;
        return;
    }
    // `failed` already answers a pending zeroing, so _taskFinished must not also emit zero_failed;
    // with no com_error seen, an empty ErrorInfo goes along.
    m_taskZeroPending = false;
    emit failed(why, m_lostError.value_or(ErrorInfo()));
}

// A zeroing under way when the detector went away is reported as failed, as without
// following: its baseline would be unknown.
bool MeasurementSession::_shouldFollow(MeasurementEnd why) const
{
    // No identity means nothing to match a found detector against; a requested disconnect means
    // the detector is let go anyway.
    return why == MeasurementEnd::Gone && m_reconnect && m_identity && !m_disconnectRequested
        && !m_taskZeroPending;
}

void MeasurementSession::_taskFinished()
{
    // Events handed in after the task's last cycle are told now, after its readings.
    for (const QString &text : m_task->takeEvents())
        _emitEvent(text);
    // Cleared before the flags are looked at, so that a start() called from here does not see the
    // old task and only defer again.
    m_task.reset();
    m_running = false;
    // A zeroing the task never got to still owes its answer.
    if (std::exchange(m_taskZeroPending, false))
        emit zero_failed();
    if (std::exchange(m_disconnectRequested, false)) {
        _releaseDetector();
        return;
    }
    // The task has closed the port: the search may open it, should the detector still
    // be there.
    if (std::exchange(m_followWhenStopped, false)) {
        _waitForDetector();
        return;
    }
    if (std::exchange(m_startPending, false)) {
        start();
        return;
    }
    _endRun();
}

void MeasurementSession::_waitForDetector()
{
    const QString name = DetectorFollower::nameOf(*m_identity);
    // A second call during the same loss, after a found detector could not be opened, leaves the
    // timer running and raises no second loss.
    if (!isReconnecting()) {
        m_lost.start();
        m_noticed = std::chrono::steady_clock::now();
        log_message(lcSession(), QStringLiteral("%1 went away during the measurement").arg(name));
        _emitEvent(RecordingEvent::detectorLost());
        emit detector_lost(name);
    }
    // The search runs for the time left, not a fresh timeout: with 10 minutes and 4 gone, it
    // follows for 6 more.
    m_follower.follow(
        *m_identity, m_reconnectTimeout - std::chrono::milliseconds(m_lost.elapsed()));
    // Emitted once at once so the receivers do not wait a full tick for the first `waiting`.
    m_waitTicker.start();
    _showWaiting();
}

void MeasurementSession::_showWaiting()
{
    // Whole seconds, rounded down: 2999 ms elapsed gives 2.
    emit waiting(DetectorFollower::nameOf(*m_identity), static_cast<int>(m_lost.elapsed() / 1000));
}

void MeasurementSession::_detectorFound(const TavrinDeviceDetails &found)
{
    // A find that arrives after stop() or disconnect() ended the search is ignored.
    if (!isReconnecting())
        return;
    // Same port settings as before, only the address may differ: the detector may come back on
    // another port.
    auto detector = std::make_shared<SiPM>(found.address(), m_detector->baudrate(),
        m_detector->read_timeout(), m_detector->write_timeout());
    std::shared_ptr<PdControlThread> task;
    try {
        task = _makeTask(detector);
    } catch (const TavrinError &) {
        // Gone again between the search and now; the search goes on.
        log_traceback(lcSession(), ErrorInfo::fromCurrentException());
        _waitForDetector();
        return;
    }
    // Written into the task before it starts, so the detector gets them back before its first
    // reading.
    m_settings.restoreWith(*task);
    log_message(lcSession(),
        QStringLiteral("%1 is back at %2 after %3 ms")
            .arg(DetectorFollower::nameOf(found), found.address())
            .arg(m_lost.elapsed()));
    // Invalidates m_lost, so isReconnecting() is false from here on.
    _endWaiting();
    m_detector = std::move(detector);
    // Without a reading before it went away, the gap counts from when that was noticed.
    if (m_lastReading.load() == std::chrono::steady_clock::time_point {})
        m_lastReading = m_noticed;
    // Set before the task starts, so its first reading is the one that reports the detector back.
    m_backPending = true;
    m_task = task;
    m_running = true;
    startTask(*m_pool, std::move(task));
}

void MeasurementSession::_giveUp()
{
    // A task still ending that was to be followed ends the run as without following.
    if (std::exchange(m_followWhenStopped, false) && !isReconnecting()) {
        emit failed(MeasurementEnd::Gone, m_lostError.value_or(ErrorInfo()));
        return;
    }
    // A late gave_up from the follower, after the search was already ended, is ignored.
    if (!isReconnecting())
        return;
    _endWaiting();
    m_running = false;
    // The detector's port is still the one it was lost at, since only a find replaces m_detector.
    const QString message = tr("%1 did not come back within %2 s; it was last at %3.")
                                .arg(DetectorFollower::nameOf(*m_identity),
                                    seconds(m_reconnectTimeout), m_detector->com_port());
    log_message(lcSession(), message);
    emit gave_up(message);
    _endRun();
}

void MeasurementSession::_endWaiting()
{
    // Also leaves isReconnecting() false through the invalidated timer, which the give-up and
    // found paths rely on.
    m_follower.stop();
    m_waitTicker.stop();
    m_lost.invalidate();
    emit reconnect_ended();
}

void MeasurementSession::_endRun()
{
    emit stopped();
}

void MeasurementSession::stop()
{
    // Cleared first, so a task finishing after this neither restarts nor is followed.
    m_startPending = false;
    m_followWhenStopped = false;
    // While reconnecting no task runs, so the run ends here; otherwise `stopped` comes from
    // _taskFinished.
    if (isReconnecting()) {
        _endWaiting();
        m_running = false;
        _endRun();
        return;
    }
    if (!m_task)
        return;
    m_task->stopThread();
    // Set at once, so settings handed in from now on return false and a Gone end is not followed.
    m_running = false;
}

void MeasurementSession::disconnect()
{
    m_startPending = false;
    m_followWhenStopped = false;
    if (isReconnecting())
        _endWaiting();
    // No task holds the port, so the detector is let go at once.
    if (!m_task) {
        _releaseDetector();
        return;
    }
    // Acted on when the task's finished arrives, which also covers a task that had
    // already left its loop and will never announce the disconnection itself.
    m_disconnectRequested = true;
    m_task->disconnectPd();
}

void MeasurementSession::_releaseDetector()
{
    // The identity goes too, so a later detector is only followed after setDetector with an
    // identity.
    m_detector.reset();
    m_identity.reset();
    m_task.reset();
    m_running = false;
    emit disconnected();
}

template <typename Write> bool MeasurementSession::_handToTask(Write write)
{
    // True without writing: the setting is already in m_settings and is restored when the detector
    // comes back.
    if (isReconnecting())
        return true;
    // A task that was asked to stop no longer takes settings, and the caller writes them itself.
    if (!m_task || !m_running)
        return false;
    write(*m_task);
    return true;
}

bool MeasurementSession::setBaseline(int baseline)
{
    // Remembered even when false is returned, so a later re-plug or settingsEvents() still
    // reflects it.
    m_settings.baseline = baseline;
    m_knownBaseline = baseline;
    return _handToTask([baseline](PdControlThread &task) { task.setBaseline(baseline); });
}

bool MeasurementSession::setTempComp(bool temp_comp)
{
    m_settings.temp_comp = temp_comp;
    return _handToTask([temp_comp](PdControlThread &task) { task.setToggleTempComp(temp_comp); });
}

bool MeasurementSession::setPrecision(int precision)
{
    m_settings.precision = precision;
    return _handToTask([precision](PdControlThread &task) { task.setChangePrecision(precision); });
}

void MeasurementSession::zero()
{
    // Whoever asked waits for the new baseline or a failure, so one of them must come.
    if (!m_detector || isReconnecting()) {
        emit zero_failed();
        return;
    }
    if (m_task && m_running) {
        // Answered by the task's baseline signal, or by `zero_failed` or `failed` when the task
        // ends first.
        m_taskZeroPending = true;
        m_task->setAutoZero();
        return;
    }
    // Without a running task, the zeroing runs on the pool in a Worker whose result is the new
    // baseline.
    auto worker = std::make_shared<Worker>([detector = m_detector] { return detector->zero(); });
    const WorkerSignals *signals_ = worker->signalObject();
    connect(signals_, &WorkerSignals::error, this, [this](const ErrorInfo &error) {
        log_traceback(lcSession(), error);
        emit zero_failed();
    });
    // m_zeroWorker keeps the worker alive until its finished arrives.
    connect(signals_, &WorkerSignals::finished, this, [this] { m_zeroWorker.reset(); });
    connect(signals_, &WorkerSignals::result, this, [this](const QVariant &baseline) {
        m_settings.baseline = baseline.toInt();
        m_knownBaseline = baseline.toInt();
        // With no task to place it among readings, the zeroing event is stamped with now().
        _emitEvent(RecordingEvent::zeroed(baseline.toInt()));
        emit zeroed(baseline.toInt());
    });
    m_zeroWorker = worker;
    startTask(*m_pool, std::move(worker));
}

void MeasurementSession::setZeroOffset(std::optional<qint64> offset)
{
    // An unchanged offset adds no event.
    if (offset == m_zeroOffset)
        return;
    m_zeroOffset = offset;
    // The running task applies the offset and reports the change at its place among the readings.
    if (m_task) {
        m_task->setZeroOffset(offset);
        return;
    }
    _emitEvent(RecordingEvent::zeroOffset(offset));
}

void MeasurementSession::addEvent(const QString &text)
{
    // A running task puts the text among its readings; otherwise it is stamped now.
    if (m_task) {
        m_task->addEvent(text);
        return;
    }
    _emitEvent(text);
}

void MeasurementSession::_emitEvent(const QString &text)
{
    _handOnEvent(text, now());
}

Stamp MeasurementSession::now() const
{
    // Between runs a fresh ReadingClock gives the stamp.
    return m_clock ? m_clock->now() : ReadingClock().now();
}

QStringList MeasurementSession::settingsEvents() const
{
    QStringList events;
    // Empty without a detector; the row naming the detector needs an identity, and its firmware
    // reads "unknown" when not known.
    if (!m_detector)
        return events;
    if (m_identity) {
        const auto firmware = m_identity->firmware();
        events << RecordingEvent::detector(DetectorFollower::nameOf(*m_identity),
            firmware ? firmware->toString() : QStringLiteral("unknown"));
    }
    events << RecordingEvent::precision(m_settings.precision)
           << RecordingEvent::baseline(m_settings.baseline)
           << RecordingEvent::tempCompensation(m_settings.temp_comp);
    return events;
}
