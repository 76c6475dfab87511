#include "ReadCommand.h"

#include "FileAccessError.h"
#include "PublisherSettings.h"
#include "SiPM.h"
#include "StandardInputLines.h"
#include "StandardOutput.h"
#include "TavrinError.h"
#include "models/PdControlThread.h"
#include "models/RecordingEvent.h"
#include "util/LoggingFunctions.h"
#include "util/TerminationSignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcRead, "cli.read")

} // namespace

ReadCommand::ReadCommand(std::shared_ptr<SiPM> detector, Invocation invocation, PortLister lister)
    : m_invocation(std::move(invocation))
    , m_follower(std::move(lister))
{
    if (m_invocation.reconnect) {
        m_identity = TavrinDeviceDetails(
            detector->com_port(), detector->product_id(), detector->serial_number());
        m_settings
            = { detector->baseline(), detector->temp_compensation() != 0, detector->precision() };
    }
    _setTask(std::make_shared<PdControlThread>(std::move(detector)));
    connect(&m_recorder, &ReadingRecorder::failed, this,
        [this](const QString &, qint64, const ErrorInfo &error) { _fail(error); });
    m_duration.setSingleShot(true);
    connect(&m_duration, &QTimer::timeout, this, &ReadCommand::_stop);
    connect(&m_follower, &DetectorFollower::found, this, &ReadCommand::_detectorFound);
    connect(&m_follower, &DetectorFollower::gave_up, this, [this] {
        _fail(*m_lost_error);
        m_loop.quit();
    });
}

ReadCommand::~ReadCommand() = default;

void ReadCommand::_setTask(std::shared_ptr<PdControlThread> task)
{
    const MeasureSignals *signals_ = task->signalObject();
    connect(signals_, &MeasureSignals::data_signal, this, &ReadCommand::_receive);
    connect(signals_, &MeasureSignals::com_error, this, &ReadCommand::_comError);
    connect(signals_, &MeasureSignals::unhandled_signal, this, &ReadCommand::_fail);
    connect(signals_, &MeasureSignals::finished, this, &ReadCommand::_taskEnded);
    m_task = std::move(task);
}

std::optional<ErrorInfo> ReadCommand::exec()
{
    m_termination = std::make_unique<TerminationSignals>();
    connect(m_termination.get(), &TerminationSignals::received, this, [this](int signal_number) {
        log_message(lcRead(), QStringLiteral("Stopping on signal %1").arg(signal_number));
        _stop();
    });
    _openOutput();
    _openPublisher();
    if (m_invocation.markers_from_stdin) {
        m_markers = std::make_unique<StandardInputLines>();
        connect(m_markers.get(), &StandardInputLines::line, this, &ReadCommand::_mark);
    }
    if (m_invocation.duration)
        m_duration.start(*m_invocation.duration);
    startTask(m_pool, m_task);
    m_loop.exec();
    m_pool.waitForDone();
    m_recorder.finish();
    _finishPublishing();
    log_message(lcRead(), QStringLiteral("Read %1 rows").arg(m_rows));
    return m_error;
}

void ReadCommand::_openOutput()
{
    if (!m_invocation.output) {
        m_printer.emplace(m_invocation.format);
        return;
    }
    const QString path = *m_invocation.output;
    if (!m_invocation.overwrite && QFileInfo::exists(path))
        throw FileAccessError(
            QStringLiteral("%1 exists already; add --overwrite to replace it.").arg(path));
    m_recorder.start(path);
}

void ReadCommand::_receive(int count, double temperature)
{
    const bool enough = m_invocation.count && m_rows >= *m_invocation.count;
    if (enough || m_error)
        return;
    try {
        if (m_printer)
            m_printer->print(count, temperature);
        else
            m_recorder.record(count, count, temperature);
        if (m_publisher)
            m_publisher->publish(count, count, temperature);
    } catch (...) {
        _fail(ErrorInfo::fromCurrentException());
        return;
    }
    ++m_rows;
    if (m_invocation.count && m_rows == *m_invocation.count)
        _stop();
}

// Events are not readings: --count does not count them.
void ReadCommand::_writeEvent(const QString &event)
{
    if (m_stopping || m_error)
        return;
    try {
        if (m_printer)
            m_printer->printEvent(event);
        else
            m_recorder.recordEvent(event);
    } catch (...) {
        _fail(ErrorInfo::fromCurrentException());
    }
}

void ReadCommand::_mark(const QString &text)
{
    _writeEvent(RecordingEvent::marker(++m_marker_count, text));
}

void ReadCommand::_comError(const ErrorInfo &error)
{
    const bool follow = m_identity && !m_stopping && !m_error && DetectorFollower::wentAway(error);
    if (!follow) {
        _fail(error);
        return;
    }
    log_traceback(lcRead(), error);
    m_lost_error = error;
    m_follow_when_ended = true;
}

// The task has closed the port, so that the search may open it again.
void ReadCommand::_taskEnded()
{
    if (std::exchange(m_follow_when_ended, false) && !m_stopping) {
        _followDetector();
        return;
    }
    m_loop.quit();
}

void ReadCommand::_followDetector()
{
    if (!m_lost.isValid()) {
        m_lost.start();
        log_message(lcRead(),
            QStringLiteral("%1 went away; waiting for it")
                .arg(DetectorFollower::nameOf(*m_identity)));
        _writeEvent(RecordingEvent::detectorLost());
    }
    m_follower.follow(
        *m_identity, *m_invocation.reconnect - std::chrono::milliseconds(m_lost.elapsed()));
}

void ReadCommand::_detectorFound(const TavrinDeviceDetails &found)
{
    if (m_stopping)
        return;
    const auto detector = std::make_shared<SiPM>(found.address());
    std::shared_ptr<PdControlThread> task;
    try {
        task = std::make_shared<PdControlThread>(detector);
    } catch (const TavrinError &) {
        // Gone again between the search and now; the search goes on.
        log_traceback(lcRead(), ErrorInfo::fromCurrentException());
        _followDetector();
        return;
    }
    // Written by the task before its first reading.
    task->setBaseline(m_settings.baseline);
    task->setToggleTempComp(m_settings.temp_comp);
    task->setChangePrecision(m_settings.precision);
    const auto gap = std::chrono::milliseconds(m_lost.elapsed());
    m_lost.invalidate();
    log_message(lcRead(),
        QStringLiteral("%1 is back at %2 after %3 ms")
            .arg(DetectorFollower::nameOf(found), found.address())
            .arg(gap.count()));
    _writeEvent(RecordingEvent::reconnected(gap));
    _setTask(std::move(task));
    startTask(m_pool, m_task);
}

void ReadCommand::_stop()
{
    if (std::exchange(m_stopping, true))
        return;
    m_duration.stop();
    m_task->stopThread();
    // No task runs while the detector is searched for.
    if (m_follower.isFollowing()) {
        m_follower.stop();
        m_loop.quit();
    }
}

void ReadCommand::_fail(const ErrorInfo &error)
{
    if (!m_error)
        m_error = error;
    _stop();
}

void ReadCommand::_openPublisher()
{
    if (!m_invocation.publish)
        return;
    SiPM &detector = *m_task->detector();
    const ReadingPublisher::Device device { detector.product_id(), detector.serial_number(),
        detector.firmware().toString() };
    m_publisher = std::make_unique<ReadingPublisher>(publisher_settings(m_invocation), device);
    connect(m_publisher.get(), &ReadingPublisher::stateChanged, this,
        &ReadCommand::_publisherStateChanged);
    m_publisher->start();
}

void ReadCommand::_publisherStateChanged(ReadingPublisher::State state, const QString &message)
{
    switch (state) {
    case ReadingPublisher::State::Away:
        m_brokerAway = true;
        StandardOutput::printError(message);
        break;
    case ReadingPublisher::State::Connected:
        // Said only when the broker is back; the first connection is no news.
        if (std::exchange(m_brokerAway, false))
            StandardOutput::printError(message);
        break;
    case ReadingPublisher::State::Refused:
        _fail(ErrorInfo(QStringLiteral("BrokerError"), message, { message + QLatin1Char('\n') }));
        break;
    case ReadingPublisher::State::Connecting:
    case ReadingPublisher::State::Stopped:
        break;
    }
}

// The rows are all out; the broker gets a while to take the readings still queued.
void ReadCommand::_finishPublishing()
{
    if (!m_publisher)
        return;
    m_publisher->wait(m_error ? std::chrono::milliseconds(0) : PUBLISH_PATIENCE);
    // A refusal that came after the last row still ends the run with its message.
    QCoreApplication::sendPostedEvents(m_publisher.get());
    const qint64 undelivered = m_publisher->waiting();
    const qint64 dropped = m_publisher->dropped();
    log_message(lcRead(),
        QStringLiteral("Published %1 readings to %2")
            .arg(m_publisher->published())
            .arg(m_publisher->broker().display()));
    if (m_error || (undelivered == 0 && dropped == 0))
        return;
    const QString message
        = QStringLiteral("%1 readings did not reach the broker at %2: %3 dropped while it was "
                         "away, %4 still waiting at the end.")
              .arg(undelivered + dropped)
              .arg(m_publisher->broker().display())
              .arg(dropped)
              .arg(undelivered);
    m_error = ErrorInfo(QStringLiteral("BrokerError"), message, { message + QLatin1Char('\n') });
}
