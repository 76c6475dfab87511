/*
 * Runs one detector's measurement in a pool thread: run() connects, then loops until stopped, each
 * cycle applying a queued auto-zero, then the queued baseline, temperature compensation and
 * precision, then emitting waiting events and taking one reading. The setters called from other
 * threads only store requests: flags in atomics, values in optionals under m_pendingMutex, which
 * the loop takes and clears with _take. Failures are sorted by classify: communication ends the
 * run as Gone, a refused value as Refused, and the rest mostly as Failed through unhandled_signal.
 * However the loop ends, run() closes the detector and then emits ended, finished and, when asked,
 * disconnect_pd.
 */
#include "PdControlThread.h"

#include "DeviceConnectionError.h"
#include "InvalidResponseError.h"
#include "InvalidValueError.h"
#include "ReadingClock.h"
#include "RecordingEvent.h"
#include "ReplyTimeoutError.h"
#include "SerialPortError.h"
#include "SiPM.h"
#include "UnreadableRepliesError.h"
#include "util/LoggingFunctions.h"

#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcThread, "src.models.PhotodetectorThread")

enum class Failure { Communication, Value, Other };

// Rethrows the stored exception only so it can be sorted by its type: connection and serial-port
// errors count as Communication, InvalidValueError as Value, and anything else as Other.
Failure classify(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DeviceConnectionError &) {
        return Failure::Communication;
    } catch (const SerialPortError &) {
        return Failure::Communication;
    } catch (const InvalidValueError &) {
        return Failure::Value;
    } catch (...) {
        return Failure::Other;
    }
}

// std::throw_with_nested must run inside a handler of the cause, so the cause is rethrown first;
// the outer catch then captures `error` with the cause nested in it.
template <typename Error> ErrorInfo causedBy(const Error &error, const std::exception_ptr &cause)
{
    try {
        try {
            std::rethrow_exception(cause);
        } catch (...) {
            std::throw_with_nested(error);
        }
    } catch (...) {
        return ErrorInfo::fromCurrentException();
    }
}

} // namespace

// Reading the request and clearing it happen in one step under the mutex, so a value set in
// between is never lost and each request is applied once.
template <typename T> std::optional<T> PdControlThread::_take(std::optional<T> &pending)
{
    const std::lock_guard lock(m_pendingMutex);
    return std::exchange(pending, std::nullopt);
}

PdControlThread::PdControlThread(
    std::shared_ptr<SiPM> photodetector, std::shared_ptr<ReadingClock> clock)
    : m_detector(std::move(photodetector))
    , m_clock(clock ? std::move(clock) : std::make_shared<ReadingClock>())
{
    // The pool must not delete the task when run() returns: its owner still reads signalObject()
    // and takeEvents() after `finished`.
    setAutoDelete(false);
    log_initialisation(lcThread(), QStringLiteral("PdControlThread"),
        { { QStringLiteral("photodetector"), m_detector->toString() } });
}

void PdControlThread::stopThread()
{
    log_function_start(lcThread(), QStringLiteral("stopThread"));
    // The loop checks this flag only before each cycle, so a reading already under way finishes
    // first.
    m_stop = true;
}

void PdControlThread::setBaseline(int baseline)
{
    log_function_start(
        lcThread(), QStringLiteral("setBaseline"), { { QStringLiteral("baseline"), baseline } });
    const std::lock_guard lock(m_pendingMutex);
    // Only the last value set before the loop takes it is written; earlier ones are overwritten.
    m_baseline = baseline;
}

void PdControlThread::setAutoZero()
{
    log_function_start(lcThread(), QStringLiteral("setAutoZero"));
    // Two requests before the loop looks give one zeroing, since the loop clears the flag as it
    // takes it.
    m_auto_zero = true;
}

void PdControlThread::setToggleTempComp(bool temp_comp)
{
    log_function_start(lcThread(), QStringLiteral("setToggleTempComp"),
        { { QStringLiteral("temp_comp"), temp_comp } });
    const std::lock_guard lock(m_pendingMutex);
    m_temp_comp = temp_comp;
}

void PdControlThread::setChangePrecision(int precision)
{
    log_function_start(lcThread(), QStringLiteral("setChangePrecision"),
        { { QStringLiteral("precision"), precision } });
    const std::lock_guard lock(m_pendingMutex);
    m_precision = precision;
}

void PdControlThread::disconnectPd()
{
    log_function_start(lcThread(), QStringLiteral("disconnectPd"));
    m_disconnect = true;
    // Stopping too is what ends the loop; run() emits disconnect_pd only after `finished`.
    m_stop = true;
}

void PdControlThread::run()
{
    try {
        if (_connect()) {
            Outcome outcome = Outcome::Continue;
            // A cycle that returns Leave ends the loop with outcome Leave, which skips the final
            // settings below.
            while (!m_stop && (outcome = _runCycle()) == Outcome::Continue) { }
            // A change asked for just before the stop is still the detector's to hold.
            if (outcome == Outcome::Continue && _applyPendingSettings() == Outcome::Continue)
                _emitPendingEvents();
        }
    } catch (...) {
        // Reached, for example, by a failure of connect() that is not a communication error, which
        // _connect rethrows.
        m_end = MeasurementEnd::Failed;
        emit m_signals->unhandled_signal(ErrorInfo::fromCurrentException());
    }
    // Runs on every path, a failed connection included, so the port is always handed back before
    // `ended`.
    _close();
    emit m_signals->ended(m_end);
    emit m_signals->finished();
    if (m_disconnect)
        emit m_signals->disconnect_pd();
}

bool PdControlThread::_connect()
{
    try {
        m_detector->connect();
        return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Only communication failures are reported here as the detector being gone; anything else
        // goes on to run()'s catch and ends the run as Failed.
        if (classify(error) != Failure::Communication)
            throw;
        _comError(ErrorInfo::fromException(error), MeasurementEnd::Gone);
    }
    m_stop = true;
    return false;
}

PdControlThread::Outcome PdControlThread::_runCycle()
{
    // Zeroing comes first, so a baseline queued in the same cycle is written after it and is the
    // one m_knownBaseline keeps.
    if (_applyPendingZero() == Outcome::Leave || _applyPendingSettings() == Outcome::Leave)
        return Outcome::Leave;
    // Emitted after the setting events of this cycle and before its reading, so each event sits in
    // its place among the readings.
    _emitPendingEvents();
    return _readOnce();
}

void PdControlThread::_emitPendingEvents()
{
    // The outer optional says whether a change waits, the inner one the offset; an offset switched
    // off becomes 0, so zeroed then equals the count.
    if (const auto offset = _take(m_pendingZeroOffset)) {
        m_zeroOffset = offset->value_or(0);
        _emitEvent(RecordingEvent::zeroOffset(*offset));
    }
    // Events added while these are emitted stay in the list for the next cycle.
    for (const QString &text : takeEvents())
        _emitEvent(text);
}

void PdControlThread::_comError(const ErrorInfo &error, MeasurementEnd why)
{
    m_end = why;
    emit m_signals->com_error(error);
}

void PdControlThread::_emitEvent(const QString &text)
{
    // Stamped by the same clock as the readings, at the moment of emission.
    emit m_signals->event_signal(text, m_clock->now());
}

void PdControlThread::setZeroOffset(std::optional<qint64> offset)
{
    const std::lock_guard lock(m_pendingMutex);
    m_pendingZeroOffset = offset;
}

void PdControlThread::addEvent(const QString &text)
{
    const std::lock_guard lock(m_pendingMutex);
    m_events << text;
}

QStringList PdControlThread::takeEvents()
{
    const std::lock_guard lock(m_pendingMutex);
    return std::exchange(m_events, {});
}

// Every failed zeroing goes out as com_error: that is what releases the toolbar
// waiting for the new baseline.
PdControlThread::Outcome PdControlThread::_applyPendingZero()
{
    // The flag is cleared as it is taken, so a request made during this zeroing gives another one
    // next cycle.
    if (!m_auto_zero.exchange(false))
        return Outcome::Continue;
    try {
        _autoZero();
        return Outcome::Continue;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Only a communication failure counts as Gone; every other failure of the zeroing ends the
        // run as Refused.
        _comError(ErrorInfo::fromException(error),
            classify(error) == Failure::Communication ? MeasurementEnd::Gone
                                                      : MeasurementEnd::Refused);
    }
    return Outcome::Leave;
}

// A setting the device did not take leaves the toolbar showing a value the device
// does not hold, so unlike a lost reading it is reported, and the loop ends as the
// console disconnects on a communication error.
PdControlThread::Outcome PdControlThread::_applyPendingSettings()
{
    try {
        // A throw here leaves the settings after it still queued and unwritten, as the loop then
        // ends.
        if (const auto baseline = _take(m_baseline))
            _changeBaseline(*baseline);
        if (const auto temp_comp = _take(m_temp_comp))
            _toggleTempComp(*temp_comp);
        if (const auto precision = _take(m_precision))
            _changePrecision(*precision);
        return Outcome::Continue;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        switch (classify(error)) {
        case Failure::Other:
            m_end = MeasurementEnd::Failed;
            emit m_signals->unhandled_signal(ErrorInfo::fromException(error));
            break;
        case Failure::Communication:
            _comError(ErrorInfo::fromException(error), MeasurementEnd::Gone);
            break;
        case Failure::Value:
            _comError(ErrorInfo::fromException(error), MeasurementEnd::Refused);
            break;
        }
    }
    return Outcome::Leave;
}

PdControlThread::Outcome PdControlThread::_readOnce()
{
    // Taken before the first query, so a streak of failures is measured from the start of its
    // first reading.
    const auto started = std::chrono::steady_clock::now();
    try {
        // The stray-line count read before and after the two queries brackets them.
        const quint64 stray = m_detector->stray_lines();
        const int count = m_detector->read_count();
        // Taken before the temperature query, so the reading's stamp is when the count's reply
        // came.
        const auto arrived = std::chrono::steady_clock::now();
        const double temperature = m_detector->temperature();
        // A line sent unasked may have come in place of either answer.
        if (m_detector->stray_lines() != stray)
            return _dropReading(std::make_exception_ptr(InvalidResponseError(QStringLiteral(
                                    "Lines nobody asked for came with the reading"))),
                started);
        // One good reading ends any streak of failures.
        m_silent_cycles = 0;
        m_failed_readings = 0;
        m_unreadable = nullptr;
        emit m_signals->data_signal(count, temperature);
        // The clock gives the reading its next number and its stamp; baseline and zeroed are
        // filled in after.
        Reading reading = m_clock->reading(count, temperature, arrived);
        reading.baseline = m_knownBaseline;
        // For example a count of 1500 with an offset of 1234 gives 266.
        reading.zeroed = count - m_zeroOffset;
        emit m_signals->reading_signal(reading);
        return Outcome::Continue;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        switch (classify(error)) {
        // A value failure drops only this reading; _dropReading decides whether the streak has
        // gone on too long.
        case Failure::Value:
            return _dropReading(error, started);
        case Failure::Communication:
            _comError(ErrorInfo::fromException(error), MeasurementEnd::Gone);
            break;
        case Failure::Other:
            m_end = MeasurementEnd::Failed;
            emit m_signals->unhandled_signal(ErrorInfo::fromException(error));
            break;
        }
    }
    return Outcome::Leave;
}

// A garbled reply costs this one reading only. A detector that gives no reply of its
// own cycle after cycle has fallen silent, though the line is still open; one whose
// replies give no value for as long has replies that cannot be read.
PdControlThread::Outcome PdControlThread::_dropReading(
    const std::exception_ptr &error, std::chrono::steady_clock::time_point started)
{
    // The first failure of a streak records when it began.
    if (m_failed_readings++ == 0)
        m_failing_since = started;
    // A failure that is not silence resets the silent count and is kept as the cause of an
    // unreadable end.
    if (received_no_reply(error)) {
        ++m_silent_cycles;
    } else {
        m_silent_cycles = 0;
        m_unreadable = error;
    }

    // With SILENT_CYCLES at 3, the third reading in a row without a reply ends the run as Gone.
    if (m_silent_cycles >= SILENT_CYCLES) {
        const DeviceConnectionError silence(
            QStringLiteral("The photodetector at %1 gave no reply in %2 readings in a row")
                .arg(m_detector->com_port())
                .arg(SILENT_CYCLES));
        _comError(causedBy(silence, error), MeasurementEnd::Gone);
        return Outcome::Leave;
    }
    const auto now = std::chrono::steady_clock::now();
    // Three read time-outs: at a time-out of 5 s, 15 s.
    const std::chrono::duration<double> span(SILENT_CYCLES * m_detector->read_timeout());
    // Both must hold: with garbled replies coming every 0.2 s, three failures take 0.6 s, so the
    // loop goes on until the streak has lasted 15 s.
    if (m_failed_readings < SILENT_CYCLES || now - m_failing_since < span)
        return Outcome::Continue;
    // Truncated to whole seconds for the message.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_failing_since);
    const UnreadableRepliesError unreadable(
        QStringLiteral("The replies of the photodetector at %1 cannot be read: no value in %2 "
                       "readings over %3 s")
            .arg(m_detector->com_port())
            .arg(m_failed_readings)
            .arg(seconds.count()));
    // The last failure that was not silence is nested as the cause, so the message shows what the
    // replies looked like.
    _comError(causedBy(unreadable, m_unreadable), MeasurementEnd::Unreadable);
    return Outcome::Leave;
}

void PdControlThread::_close()
{
    try {
        // A failure to close is reported but does not stop run() from emitting `ended` and
        // `finished`.
        m_detector->close();
    } catch (...) {
        emit m_signals->unhandled_signal(ErrorInfo::fromCurrentException());
    }
}

void PdControlThread::_autoZero()
{
    log_function_start(lcThread(), QStringLiteral("_autoZero"));
    // The detector's zeroing returns the baseline it chose; readings then carry it, the recording
    // gets an event, and the toolbar waiting for it gets `baseline`.
    const int baseline = m_detector->zero();
    m_knownBaseline = baseline;
    _emitEvent(RecordingEvent::zeroed(baseline));
    emit m_signals->baseline(baseline);
}

void PdControlThread::_changeBaseline(int baseline)
{
    log_function_start(lcThread(), QStringLiteral("_changeBaseline"),
        { { QStringLiteral("baseline"), baseline } });
    m_detector->setBaseline(baseline);
    // Updated only after the write returned, so readings never carry a baseline the detector
    // refused.
    m_knownBaseline = baseline;
    _emitEvent(RecordingEvent::baseline(baseline));
}

void PdControlThread::_toggleTempComp(bool temp_comp)
{
    log_function_start(lcThread(), QStringLiteral("_toggleTempComp"),
        { { QStringLiteral("temp_comp"), temp_comp } });
    m_detector->setTempCompensation(temp_comp);
    _emitEvent(RecordingEvent::tempCompensation(temp_comp));
}

void PdControlThread::_changePrecision(int precision)
{
    log_function_start(lcThread(), QStringLiteral("_changePrecision"),
        { { QStringLiteral("precision"), precision } });
    m_detector->setPrecision(precision);
    _emitEvent(RecordingEvent::precision(precision));
}
