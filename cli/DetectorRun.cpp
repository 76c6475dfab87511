/*
 * Runs one detector's part of a read. The constructor gives the detector, its identity and its
 * settings to a MeasurementSession, and routes the session's failure signals into _fail, which
 * keeps the first error and stops the session. open wraps each sink (file, standard output) in a
 * RowWriter and makes the publisher; start then hands all of them to the session before it starts
 * measuring. When the session stops, _closeOutputs closes every writer. Each writer's finished is
 * counted in _outputFinished, and once the writers are both closed and all done, _finish emits
 * finished. After the task has ended, finishPublishing gives the broker its time and turns
 * readings that never reached it into an error, unless an error already ended the run.
 */
#include "DetectorRun.h"

#include "PublisherSettings.h"
#include "ReadCommand.h"
#include "SiPM.h"
#include "StandardOutput.h"
#include "StandardOutputSink.h"
#include "outputs/FileSink.h"
#include "outputs/RowWriter.h"
#include "util/LoggingFunctions.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

// The category name is the same one ReadCommand logs under, so one logging rule covers both.
Q_LOGGING_CATEGORY(lcRun, "cli.read")

const QString DETECTOR_PLACEHOLDER = QStringLiteral("{detector}");

} // namespace

DetectorRun::Answers DetectorRun::ask(SiPM &detector)
{
    // Any nonzero temperature compensation value from the device counts as on.
    return { TavrinDeviceDetails(detector.com_port(), detector.product_id(),
                 detector.serial_number(), detector.firmware()),
        DetectorSettings {
            detector.baseline(), detector.temp_compensation() != 0, detector.precision() } };
}

QString DetectorRun::fileNameOf(const TavrinDeviceDetails &identity)
{
    // The product id comes from the detector: nothing of it may lead out of the folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    // Product id "A/1" with serial 7 becomes "A/1-7", then "A_1-7": the slash is outside the
    // allowed set and is replaced.
    return QStringLiteral("%1-%2")
        .arg(identity.product_id())
        .arg(identity.serial_no())
        .replace(unsafe, QStringLiteral("_"));
}

DetectorRun::DetectorRun(std::shared_ptr<SiPM> detector, const Answers &answers,
    const Invocation &invocation, PortLister lister, const QString &label, QObject *parent)
    : QObject(parent)
    , m_invocation(invocation)
    , m_label(label)
    , m_session(&m_pool, std::move(lister))
{
    // The identity must be in the session before setFollowedPort, because port() reads the address
    // back from that identity.
    m_session.setDetector(std::move(detector), answers.identity, answers.settings);
    if (m_invocation.reconnect) {
        m_session.setReconnect(true);
        m_session.setReconnectTimeout(*m_invocation.reconnect);
    }
    // The port the user named is the only one the detector is looked for at.
    if (m_invocation.port || !m_invocation.ports.isEmpty())
        m_session.setFollowedPort(port());
    // The way the measurement ended is dropped; only the error is kept.
    connect(&m_session, &MeasurementSession::failed, this,
        [this](MeasurementEnd, const ErrorInfo &error) { _fail(error); });
    connect(&m_session, &MeasurementSession::unexpected_error, this, &DetectorRun::_fail);
    // gave_up carries only a message, so it is wrapped as a DeviceConnectionError whose one line
    // is that message.
    connect(&m_session, &MeasurementSession::gave_up, this, [this](const QString &message) {
        _fail(ErrorInfo(
            QStringLiteral("DeviceConnectionError"), message, { message + QLatin1Char('\n') }));
    });
    // The session's stop is the only path that closes the writers, and so the only way finished is
    // ever emitted.
    connect(&m_session, &MeasurementSession::stopped, this, &DetectorRun::_closeOutputs);
}

DetectorRun::~DetectorRun() = default;

QString DetectorRun::port() const
{
    // Dereferences the identity the constructor gave the session.
    return m_session.identity()->address();
}

QString DetectorRun::name() const
{
    return DetectorFollower::nameOf(*m_session.identity());
}

void DetectorRun::open(std::shared_ptr<std::mutex> standardOutputTurn)
{
    // Each sink gets its own RowWriter, in the order file first and then standard output;
    // firstOutput depends on that order.
    if (m_invocation.output)
        _addOutput(std::make_unique<FileSink>(_outputPath(), m_invocation.overwrite));
    if (m_invocation.standard_output)
        _addOutput(std::make_unique<StandardOutputSink>(
            m_invocation.format, m_label, std::move(standardOutputTurn)));
    // The publisher is made here, before start, so it exists when the session's output list is
    // fixed.
    _openPublisher();
    for (const auto &output : m_outputs)
        output->start();
}

QString DetectorRun::_outputPath() const
{
    QString path = *m_invocation.output;
    // Every "{detector}" is replaced. "out/{detector}.csv" for product id "A1" and serial 1042
    // gives "out/A1-1042.csv". The replacement works on the local copy, so the invocation is left
    // as it was.
    return path.replace(DETECTOR_PLACEHOLDER, fileNameOf(*m_session.identity()));
}

void DetectorRun::start(const Stamp &started)
{
    for (const auto &output : m_outputs) {
        // The run start is set on each writer before it is added, so its first row already
        // measures from the shared start.
        output->setRunStart(started.monotonic);
        m_session.addOutput(output.get());
    }
    if (m_publisher) {
        m_publisher->setRunStart(started.monotonic);
        m_session.addOutput(m_publisher.get());
    }
    // The readings of every detector on one time line, from the start of the run.
    if (m_invocation.severalDetectors())
        m_session.setClockAnchor(started);
    // --count counts readings; event rows never.
    m_session.setReadingLimit(m_invocation.count.value_or(0));
    m_session.start();
    // Before the first reading: which detector, and how it is set.
    for (const QString &text : m_session.settingsEvents())
        m_session.addEvent(text);
}

void DetectorRun::_addOutput(std::unique_ptr<RowSink> sink)
{
    // Both signals are connected before the writer is stored, so no failure or finish from it can
    // be missed.
    auto output = std::make_unique<RowWriter>(std::move(sink));
    connect(output.get(), &RowWriter::failed, this, &DetectorRun::_fail);
    connect(output.get(), &RowWriter::finished, this, &DetectorRun::_outputFinished);
    m_outputs.push_back(std::move(output));
}

void DetectorRun::mark(const QString &text)
{
    m_session.addEvent(text);
}

bool DetectorRun::anyOutputFull() const
{
    return std::any_of(m_outputs.cbegin(), m_outputs.cend(),
        [](const std::unique_ptr<RowWriter> &output) { return output->isFull(); });
}

void DetectorRun::stop()
{
    // std::exchange returns the old flag, so only the first call stops the session; later calls
    // from _fail return at once.
    if (std::exchange(m_stopping, true))
        return;
    m_session.stop();
}

void DetectorRun::abandonOutputs()
{
    // Every writer is abandoned, whether or not it is still keeping up.
    for (const auto &output : m_outputs)
        output->abandon();
}

// One that keeps up writes what the task still reads while it stops.
void DetectorRun::abandonStuckOutputs(std::chrono::milliseconds span)
{
    // Only writers that RowWriter judges stuck over span are abandoned; the rest keep writing.
    for (const auto &output : m_outputs) {
        if (output->isStuck(span))
            output->abandon();
    }
}

void DetectorRun::_fail(const ErrorInfo &error)
{
    // The first error wins. A later failure of another output still stops the run, but does not
    // replace the message.
    if (!m_error)
        m_error = error;
    stop();
}

void DetectorRun::_closeOutputs()
{
    // Closing happens once, even if stopped arrives again.
    if (std::exchange(m_outputsClosed, true))
        return;
    for (const auto &output : m_outputs)
        output->close();
    // Writers that finished before the close are already counted. With no outputs at all, 0 equals
    // 0 and finished is emitted here.
    if (m_outputsDone == m_outputs.size())
        _finish();
}

void DetectorRun::_outputFinished()
{
    // Counting goes on before the close, but _finish waits for m_outputsClosed, so finished cannot
    // come while the session still sends rows.
    ++m_outputsDone;
    if (m_outputsClosed && m_outputsDone == m_outputs.size())
        _finish();
}

// While the other detectors read on, the broker hears at once that this one has ended:
// it gets what is still queued, then the status says offline.
void DetectorRun::_finish()
{
    // With a single detector the publisher keeps running here; finishPublishing waits for it
    // later.
    if (m_publisher && m_invocation.severalDetectors())
        m_publisher->stop(ReadCommand::PUBLISH_PATIENCE);
    emit finished();
}

QStringList DetectorRun::unwritten() const
{
    QStringList lines;
    for (const auto &output : m_outputs) {
        // 1000 readings with 990 written by an output give "10 of 1000 readings were not written
        // to" followed by that output's name.
        const qint64 unwritten = m_session.readings() - output->written();
        if (unwritten == 0)
            continue;
        lines << QStringLiteral("%1 of %2 readings were not written to %3.")
                     .arg(unwritten)
                     .arg(m_session.readings())
                     .arg(output->name());
        log_message(lcRun(), lines.last());
    }
    // The total is logged for every run, with the label only when several detectors read.
    const QString read = QStringLiteral("Read %1 rows").arg(m_session.readings());
    log_message(lcRun(), m_label.isEmpty() ? read : read + QStringLiteral(" from ") + m_label);
    return lines;
}

void DetectorRun::_openPublisher()
{
    if (!m_invocation.publish)
        return;
    // A missing firmware version is sent to the publisher as an empty string.
    const TavrinDeviceDetails &identity = *m_session.identity();
    const ReadingPublisher::Device device { identity.product_id(), identity.serial_no(),
        identity.firmware() ? identity.firmware()->toString() : QString() };
    // publisher_settings can throw FileAccessError for the password file, which leaves open with
    // the sinks already added.
    m_publisher = std::make_unique<ReadingPublisher>(publisher_settings(m_invocation), device);
    connect(m_publisher.get(), &ReadingPublisher::stateChanged, this,
        &DetectorRun::_publisherStateChanged);
    m_publisher->start();
}

void DetectorRun::_publisherStateChanged(ReadingPublisher::State state, const QString &message)
{
    // With a label, "det1" and "lost" give "det1: lost".
    const QString text = m_label.isEmpty() ? message : m_label + QStringLiteral(": ") + message;
    switch (state) {
    case ReadingPublisher::State::Away:
        // Each loss is printed, and the flag makes the next Connected print too.
        m_brokerAway = true;
        StandardOutput::printError(text);
        break;
    case ReadingPublisher::State::Connected:
        // Said only when the broker is back; the first connection is no news.
        if (std::exchange(m_brokerAway, false))
            StandardOutput::printError(text);
        break;
    case ReadingPublisher::State::Refused:
        // A refusal fails the whole run through _fail, which also stops the measurement.
        _fail(ErrorInfo(QStringLiteral("BrokerError"), message, { message + QLatin1Char('\n') }));
        break;
    case ReadingPublisher::State::Connecting:
    // These states print nothing.
    case ReadingPublisher::State::Stopped:
        break;
    }
}

// The rows are all out; the broker gets a while to take the readings still queued.
void DetectorRun::finishPublishing(std::chrono::steady_clock::time_point deadline)
{
    if (!m_publisher)
        return;
    // left is negative once the deadline has passed, and is clamped to zero below.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // After an error there is no waiting at all. Otherwise the wait is whatever remains of the
    // shared deadline.
    m_publisher->wait(
        m_error ? std::chrono::milliseconds(0) : std::max(left, std::chrono::milliseconds(0)));
    // A refusal that came after the last row still ends the run with its message.
    QCoreApplication::sendPostedEvents(m_publisher.get());
    // Both counts are read after the wait and the posted events, so they are final.
    const qint64 undelivered = m_publisher->waiting();
    const qint64 dropped = m_publisher->dropped();
    log_message(lcRun(),
        QStringLiteral("Published %1 readings to %2")
            .arg(m_publisher->published())
            .arg(m_publisher->broker().display()));
    // When an earlier error ended the run, or everything was delivered, only the log line above
    // remains.
    if (m_error || (undelivered == 0 && dropped == 0))
        return;
    const QString message
        = QStringLiteral("%1 readings did not reach the broker at %2: %3 dropped while it was "
                         "away, %4 still waiting at the end.")
              .arg(undelivered + dropped)
              .arg(m_publisher->broker().display())
              .arg(dropped)
              .arg(undelivered);
    // 3 still waiting and 2 dropped give "5 readings did not reach the broker at …: 2 dropped
    // while it was away, 3 still waiting at the end."
    m_error = ErrorInfo(QStringLiteral("BrokerError"), message, { message + QLatin1Char('\n') });
}
