/*
 * Runs read for one or several detectors, each in a DetectorRun. exec connects the timers and the
 * termination signals, opens the runs, and starts them all with one shared stamp. It then spins
 * its event loop until every run has emitted finished, waits for the measurement tasks, ends the
 * progress line, and gives publishing one shared deadline. Detectors that could not be asked,
 * clashed by name or failed to open are kept in m_failures and come before the runs' own errors in
 * the result.
 */
#include "ReadCommand.h"

#include "DetectorRun.h"
#include "ProgressLine.h"
#include "SiPM.h"
#include "StandardInputLines.h"
#include "measurement/DetectorFollower.h"
#include "measurement/RecordingEvent.h"
#include "util/LoggingFunctions.h"
#include "util/TerminationSignals.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <future>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcRead, "cli.read")

// A detector at one port, asked who it is and how it is set, or what went wrong.
struct Asked
{
    std::shared_ptr<SiPM> detector;
    std::optional<DetectorRun::Answers> answers;
    std::optional<ErrorInfo> error;
};

// Runs on its own thread, and any exception becomes an error instead of leaving the thread.
Asked ask(const QString &port)
{
    try {
        auto detector = std::make_shared<SiPM>(port);
        const DetectorRun::Answers answers = DetectorRun::ask(*detector);
        return { std::move(detector), answers, std::nullopt };
    } catch (...) {
        return { nullptr, std::nullopt, ErrorInfo::fromCurrentException() };
    }
}

} // namespace

ReadCommand::ReadCommand(std::shared_ptr<SiPM> detector, Invocation invocation, PortLister lister)
    : m_invocation(std::move(invocation))
{
    // With a single detector, errors from asking it are not caught and reach the caller. The empty
    // label keeps the rows free of a name.
    const DetectorRun::Answers answers = DetectorRun::ask(*detector);
    m_runs.push_back(std::make_unique<DetectorRun>(
        std::move(detector), answers, m_invocation, std::move(lister), QString()));
    connect(m_runs.back().get(), &DetectorRun::finished, this, &ReadCommand::_runFinished);
}

// Asked all at once, so that a silent detector delays the start by one reply time-out,
// not one for each.
ReadCommand::ReadCommand(const QStringList &ports, Invocation invocation, PortLister lister)
    : m_invocation(std::move(invocation))
{
    // Every ask is launched before the first result is taken. Results are then taken in port
    // order, so a slow detector holds back only the ones after it.
    std::vector<std::future<Asked>> asking;
    for (const QString &port : ports)
        asking.push_back(std::async(std::launch::async, ask, port));
    QHash<QString, QString> portOfFile;
    for (std::size_t i = 0; i < asking.size(); ++i) {
        const QString &port = ports[static_cast<qsizetype>(i)];
        Asked asked = asking[i].get();
        if (asked.error) {
            // A detector that could not be asked has no name yet, so its port labels the failure
            // as well.
            m_failures.push_back({ port, port, *asked.error });
            continue;
        }
        const QString name = DetectorFollower::nameOf(asked.answers->identity);
        const QString file = DetectorRun::fileNameOf(asked.answers->identity);
        // Two detectors whose file names clash, such as the same "A1-1042" at two ports, would
        // share one file; the later port is left out.
        if (portOfFile.contains(file)) {
            const QString message = QStringLiteral("The detector at %1 is named %2 like the one at "
                                                   "%3; it is left out, as their rows would mix.")
                                        .arg(port, name, portOfFile.value(file));
            m_failures.push_back({ name, port,
                ErrorInfo(QStringLiteral("DeviceConnectionError"), message,
                    { message + QLatin1Char('\n') }) });
            continue;
        }
        // The first port with a given file name keeps it.
        portOfFile.insert(file, port);
        m_runs.push_back(std::make_unique<DetectorRun>(
            std::move(asked.detector), *asked.answers, m_invocation, lister, name));
        connect(m_runs.back().get(), &DetectorRun::finished, this, &ReadCommand::_runFinished);
    }
}

ReadCommand::~ReadCommand() = default;

ReadCommand::Result ReadCommand::exec()
{
    m_duration.setSingleShot(true);
    connect(&m_duration, &QTimer::timeout, this, &ReadCommand::_stop);
    connect(&m_grace, &QTimer::timeout, this, &ReadCommand::_abandonStuckOutputs);
    m_markerRoom.setInterval(MARKER_RETRY);
    connect(&m_markerRoom, &QTimer::timeout, this, &ReadCommand::_resumeMarkers);
    m_termination = std::make_unique<TerminationSignals>();
    connect(m_termination.get(), &TerminationSignals::received, this, &ReadCommand::_interrupt);
    _openRuns();
    // The progress line follows the first output of the only run, and only when the rows are not
    // split per detector.
    if (m_runs.size() == 1 && !m_invocation.severalDetectors()
        && ProgressLine::wanted(m_invocation.standard_output)) {
        m_progress = std::make_unique<ProgressLine>(m_runs.front()->firstOutput());
        m_progress->start();
    }
    _readMarkers();
    if (m_invocation.duration)
        m_duration.start(*m_invocation.duration);
    // One stamp carries both the monotonic and the wall-clock start, so every run counts from the
    // same moment.
    const Stamp started { std::chrono::steady_clock::now(), QDateTime::currentMSecsSinceEpoch() };
    for (const auto &run : m_runs)
        run->start(started);
    // If every run already finished during start, the loop is skipped, since quit would have come
    // before exec.
    if (m_runsDone < m_runs.size())
        m_loop.exec();
    // Tasks are waited for before publishing ends, so no reading is still being queued while the
    // broker is drained.
    for (const auto &run : m_runs)
        run->waitForTask();
    if (m_progress)
        m_progress->finish();
    // One deadline for all runs bounds the total wait by PUBLISH_PATIENCE, not by that time for
    // each run.
    const auto publishingDeadline = std::chrono::steady_clock::now() + PUBLISH_PATIENCE;
    for (const auto &run : m_runs)
        run->finishPublishing(publishingDeadline);
    return _result();
}

// With one detector a file that cannot be opened ends the command; with several it ends
// that detector's part.
void ReadCommand::_openRuns()
{
    // With one run, an open failure throws out of exec. With several, the failing run is dropped
    // and recorded, and the others go on.
    if (!m_invocation.severalDetectors()) {
        m_runs.front()->open();
        return;
    }
    // One mutex is shared by every run's standard output, so their rows take turns.
    const auto standardOutputTurn = std::make_shared<std::mutex>();
    for (auto run = m_runs.begin(); run != m_runs.end();) {
        try {
            (*run)->open(standardOutputTurn);
            ++run;
        } catch (...) {
            m_failures.push_back(
                { (*run)->label(), (*run)->port(), ErrorInfo::fromCurrentException() });
            // erase returns the next run, so the loop neither skips a run nor advances twice.
            run = m_runs.erase(run);
        }
    }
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
    // Markers are numbered from 1, and every run receives the same marker text.
    const QString marker = RecordingEvent::marker(++m_markerCount, text);
    for (const auto &run : m_runs)
        run->mark(marker);
    // Reading pauses only when some output is full and no retry timer is already running.
    if (!_anyOutputFull() || m_markerRoom.isActive())
        return;
    m_markers->setPaused(true);
    m_markerRoom.start();
}

void ReadCommand::_resumeMarkers()
{
    // While any output is still full, reading stays paused and the timer tries again every
    // MARKER_RETRY.
    if (_anyOutputFull())
        return;
    m_markerRoom.stop();
    m_markers->setPaused(false);
}

bool ReadCommand::_anyOutputFull() const
{
    return std::any_of(m_runs.cbegin(), m_runs.cend(),
        [](const std::unique_ptr<DetectorRun> &run) { return run->anyOutputFull(); });
}

void ReadCommand::_stop()
{
    // Stops each run once, whether the trigger is the duration timer or a signal.
    if (std::exchange(m_stopping, true))
        return;
    m_duration.stop();
    for (const auto &run : m_runs)
        run->stop();
}

// A second signal ends the wait for the outputs at once.
void ReadCommand::_interrupt(int signal_number)
{
    log_message(lcRead(), QStringLiteral("Stopping on signal %1").arg(signal_number));
    // A second signal abandons every output at once instead of waiting.
    if (m_signal) {
        _abandonOutputs();
        return;
    }
    m_signal = signal_number;
    _stop();
    // The grace timer is not single-shot, so every quarter of GRACE it abandons writers that have
    // been stuck for GRACE.
    m_grace.start(GRACE / 4);
}

void ReadCommand::_abandonOutputs()
{
    for (const auto &run : m_runs)
        run->abandonOutputs();
}

void ReadCommand::_abandonStuckOutputs()
{
    for (const auto &run : m_runs)
        run->abandonStuckOutputs(GRACE);
}

void ReadCommand::_runFinished()
{
    // The loop ends only when every run has finished.
    if (++m_runsDone == m_runs.size())
        m_loop.quit();
}

ReadCommand::Result ReadCommand::_result()
{
    // Failures are moved out of m_failures, so a second call would lose the earlier ones.
    Result result { std::move(m_failures), m_signal, {} };
    for (const auto &run : m_runs) {
        if (run->error())
            result.failures.push_back({ run->label(), run->port(), *run->error() });
        for (const QString &line : run->unwritten())
            result.unwritten << (run->label().isEmpty()
                    ? line
                    : run->label() + QStringLiteral(": ") + line);
    }
    return result;
}
