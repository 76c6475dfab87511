#include "ReadCommand.h"

#include "ProgressLine.h"
#include "PublisherSettings.h"
#include "SiPM.h"
#include "StandardInputLines.h"
#include "StandardOutput.h"
#include "StandardOutputSink.h"
#include "TavrinError.h"
#include "measurement/RecordingEvent.h"
#include "outputs/FileSink.h"
#include "outputs/ReadingRow.h"
#include "outputs/RowWriter.h"
#include "util/LoggingFunctions.h"
#include "util/TerminationSignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcRead, "cli.read")

} // namespace

ReadCommand::ReadCommand(std::shared_ptr<SiPM> detector, Invocation invocation, PortLister lister)
    : m_invocation(std::move(invocation))
    , m_session(&m_pool, std::move(lister))
{
    const TavrinDeviceDetails identity(detector->com_port(), detector->product_id(),
        detector->serial_number(), detector->firmware());
    const DetectorSettings settings { detector->baseline(), detector->temp_compensation() != 0,
        detector->precision() };
    m_session.setDetector(std::move(detector), identity, settings);
    if (m_invocation.reconnect) {
        m_session.setReconnect(true);
        m_session.setReconnectTimeout(*m_invocation.reconnect);
    }
    // The port the user named is the only one the detector is looked for at.
    if (m_invocation.port)
        m_session.setFollowedPort(*m_invocation.port);
    connect(&m_session, &MeasurementSession::failed, this,
        [this](MeasurementEnd, const ErrorInfo &error) { _fail(error); });
    connect(&m_session, &MeasurementSession::unexpected_error, this, &ReadCommand::_fail);
    connect(&m_session, &MeasurementSession::gave_up, this, [this](const QString &message) {
        _fail(ErrorInfo(
            QStringLiteral("DeviceConnectionError"), message, { message + QLatin1Char('\n') }));
    });
    connect(&m_session, &MeasurementSession::stopped, this, &ReadCommand::_closeOutputs);
    m_duration.setSingleShot(true);
    connect(&m_duration, &QTimer::timeout, this, &ReadCommand::_stop);
    connect(&m_grace, &QTimer::timeout, this, &ReadCommand::_abandonStuckOutputs);
    m_markerRoom.setInterval(MARKER_RETRY);
    connect(&m_markerRoom, &QTimer::timeout, this, &ReadCommand::_resumeMarkers);
}

ReadCommand::~ReadCommand() = default;

ReadCommand::Result ReadCommand::exec()
{
    m_termination = std::make_unique<TerminationSignals>();
    connect(m_termination.get(), &TerminationSignals::received, this, &ReadCommand::_interrupt);
    _openOutputs();
    _openPublisher();
    if (ProgressLine::wanted(m_invocation.standard_output)) {
        m_progress = std::make_unique<ProgressLine>(*m_outputs.front());
        m_progress->start();
    }
    for (const auto &output : m_outputs)
        output->start();
    _readMarkers();
    if (m_invocation.duration)
        m_duration.start(*m_invocation.duration);
    m_started = std::chrono::steady_clock::now();
    for (const auto &output : m_outputs) {
        output->setRunStart(m_started);
        m_session.addOutput(output.get());
    }
    if (m_publisher) {
        m_publisher->setRunStart(m_started);
        m_session.addOutput(m_publisher.get());
    }
    // --count counts readings; event rows never.
    m_session.setReadingLimit(m_invocation.count.value_or(0));
    m_session.start();
    // Before the first reading: which detector, and how it is set.
    for (const QString &text : m_session.settingsEvents())
        m_session.addEvent(text);
    m_loop.exec();
    m_pool.waitForDone();
    if (m_progress)
        m_progress->finish();
    _finishPublishing();
    log_message(lcRead(), QStringLiteral("Read %1 rows").arg(m_session.readings()));
    return { m_error, m_signal, _unwritten() };
}

void ReadCommand::_openOutputs()
{
    if (m_invocation.output)
        _addOutput(std::make_unique<FileSink>(*m_invocation.output, m_invocation.overwrite));
    if (m_invocation.standard_output)
        _addOutput(std::make_unique<StandardOutputSink>(m_invocation.format));
}

void ReadCommand::_addOutput(std::unique_ptr<RowSink> sink)
{
    auto output = std::make_unique<RowWriter>(std::move(sink));
    connect(output.get(), &RowWriter::failed, this, &ReadCommand::_fail);
    connect(output.get(), &RowWriter::finished, this, &ReadCommand::_outputFinished);
    m_outputs.push_back(std::move(output));
}

void ReadCommand::_readMarkers()
{
    if (!m_invocation.markers_from_stdin)
        return;
    m_markers = std::make_unique<StandardInputLines>();
    connect(m_markers.get(), &StandardInputLines::line, this, &ReadCommand::_mark);
}

// A script that writes markers faster than an output takes them is held back, as the
// detector is, rather than filling memory.
void ReadCommand::_mark(const QString &text)
{
    m_session.addEvent(RecordingEvent::marker(++m_markerCount, text));
    if (!_anyOutputFull() || m_markerRoom.isActive())
        return;
    m_markers->setPaused(true);
    m_markerRoom.start();
}

void ReadCommand::_resumeMarkers()
{
    if (_anyOutputFull())
        return;
    m_markerRoom.stop();
    m_markers->setPaused(false);
}

bool ReadCommand::_anyOutputFull() const
{
    return std::any_of(m_outputs.cbegin(), m_outputs.cend(),
        [](const std::unique_ptr<RowWriter> &output) { return output->isFull(); });
}

void ReadCommand::_stop()
{
    if (std::exchange(m_stopping, true))
        return;
    m_duration.stop();
    m_session.stop();
}

// A second signal ends the wait for the outputs at once.
void ReadCommand::_interrupt(int signal_number)
{
    log_message(lcRead(), QStringLiteral("Stopping on signal %1").arg(signal_number));
    if (m_signal) {
        _abandonOutputs();
        return;
    }
    m_signal = signal_number;
    _stop();
    m_grace.start(GRACE / 4);
}

void ReadCommand::_abandonOutputs()
{
    for (const auto &output : m_outputs)
        output->abandon();
}

// One that keeps up writes what the task still reads while it stops.
void ReadCommand::_abandonStuckOutputs()
{
    for (const auto &output : m_outputs) {
        if (output->isStuck(GRACE))
            output->abandon();
    }
}

void ReadCommand::_fail(const ErrorInfo &error)
{
    if (!m_error)
        m_error = error;
    _stop();
}

void ReadCommand::_closeOutputs()
{
    if (std::exchange(m_outputsClosed, true))
        return;
    for (const auto &output : m_outputs)
        output->close();
    if (m_outputsDone == m_outputs.size())
        m_loop.quit();
}

void ReadCommand::_outputFinished()
{
    ++m_outputsDone;
    if (m_outputsClosed && m_outputsDone == m_outputs.size())
        m_loop.quit();
}

QStringList ReadCommand::_unwritten() const
{
    QStringList lines;
    for (const auto &output : m_outputs) {
        const qint64 unwritten = m_session.readings() - output->written();
        if (unwritten == 0)
            continue;
        lines << QStringLiteral("%1 of %2 readings were not written to %3.")
                     .arg(unwritten)
                     .arg(m_session.readings())
                     .arg(output->name());
        log_message(lcRead(), lines.last());
    }
    return lines;
}

void ReadCommand::_openPublisher()
{
    if (!m_invocation.publish)
        return;
    const TavrinDeviceDetails &identity = *m_session.identity();
    const ReadingPublisher::Device device { identity.product_id(), identity.serial_no(),
        identity.firmware() ? identity.firmware()->toString() : QString() };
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
