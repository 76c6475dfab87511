/*
 * Drives a ReadingRecorder from the record action. Turning the action on asks for a path and
 * starts the recorder, at the clock's stamp when one is set. It then writes the start rows as
 * events and adds the recorder as an output of the session. Turning it off, or a recorder failure,
 * takes the recorder off the session, stops the count timer, clears the status bar and unchecks
 * the action. The status bar can be swapped or removed at any time, and the count is refreshed
 * every COUNT_INTERVAL_MS while recording.
 */
#include "RecordingPresenter.h"

#include "Application.h"
#include "FileAccessError.h"
#include "InvalidValueError.h"
#include "measurement/MeasurementSession.h"
#include "outputs/ReadingRecorder.h"
#include "util/LoggingFunctions.h"
#include "views/StatusBar.h"

#include <QAction>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcRecording, "src.presenters.RecordingPresenter")

constexpr int COUNT_INTERVAL_MS = 250;

} // namespace

RecordingPresenter::RecordingPresenter(
    QAction *record_action, StatusBar *status_bar, PathQuestion ask_path, QObject *parent)
    : QObject(parent)
    , m_record_action(record_action)
    , m_status_bar(status_bar)
    , m_ask_path(std::move(ask_path))
    , m_recorder(new ReadingRecorder(this))
{
    m_count_timer.setInterval(COUNT_INTERVAL_MS);
    connect(&m_count_timer, &QTimer::timeout, this, &RecordingPresenter::_showCount);
    // The recorder's second argument is not used here; the message takes its count from
    // readingsWritten instead.
    connect(m_recorder, &ReadingRecorder::failed, this,
        [this](const QString &path, qint64, const ErrorInfo &error) { _failed(path, error); });
}

// The session is a QPointer, so a session already destroyed is skipped.
RecordingPresenter::~RecordingPresenter()
{
    if (m_session)
        m_session->removeOutput(m_recorder);
}

bool RecordingPresenter::isRecording() const
{
    return m_recorder->isRecording();
}

void RecordingPresenter::toggleRecording(bool on)
{
    log_function_start(
        lcRecording(), QStringLiteral("toggleRecording"), { { QStringLiteral("on"), on } });
    if (on)
        _start();
    else
        finishRecording();
}

void RecordingPresenter::_start()
{
    // The save dialog itself asks before an existing file is replaced.
    const QString path = m_ask_path();
    // The toggle has already checked the action, so a cancelled dialog must uncheck it.
    if (path.isEmpty()) {
        m_record_action->setChecked(false);
        return;
    }
    // One stamp serves both the recorder's start and the start rows, so the rows sit at the
    // recording's first moment.
    const std::optional<Stamp> started = m_clock ? std::optional<Stamp>(m_clock()) : std::nullopt;
    try {
        if (started)
            m_recorder->start(path, started->monotonic);
        else
            m_recorder->start(path);
    } catch (const FileAccessError &error) {
        m_record_action->setChecked(false);
        emit failed_signal(tr("Could not record to %1: %2").arg(path, error.message()),
            ErrorInfo::fromCurrentException());
        return;
    } catch (const InvalidValueError &) {
        m_record_action->setChecked(false);
        Application::reportError(ErrorInfo::fromCurrentException());
        return;
    }
    // Start rows need both the rows and a clock to stamp them with.
    if (m_start_rows && started) {
        for (const QString &row : m_start_rows())
            m_recorder->recordEvent(row, *started);
    }
    // Added to the session only after the start rows are written, so they come before any reading.
    if (m_session)
        m_session->addOutput(m_recorder);
    m_record_action->setChecked(true);
    _showCount();
    m_count_timer.start();
}

void RecordingPresenter::setStartRows(StartRows rows, Clock clock)
{
    m_start_rows = std::move(rows);
    m_clock = std::move(clock);
}

void RecordingPresenter::setSession(MeasurementSession *session)
{
    m_session = session;
}

// A status bar that comes back shows the current count at once, or is cleared when nothing is
// recording.
void RecordingPresenter::setStatusBar(StatusBar *status_bar)
{
    m_status_bar = status_bar;
    if (!m_status_bar)
        return;
    if (isRecording())
        _showCount();
    else
        m_status_bar->clearRecording();
}

void RecordingPresenter::finishRecording()
{
    // Taken off the session before finishing, so no reading reaches a closed file.
    if (m_session)
        m_session->removeOutput(m_recorder);
    m_recorder->finish();
    _ended();
}

// The file may also hold event rows; the user is told of the readings among them.
void RecordingPresenter::_failed(const QString &path, const ErrorInfo &error)
{
    // Ended first so the action is unchecked and the count cleared before the message is shown.
    _ended();
    emit failed_signal(tr("Recording to %1 stopped: %2\n%3 readings were written to the file "
                          "before it failed.")
                           .arg(path, error.message())
                           .arg(m_recorder->readingsWritten()),
        error);
}

void RecordingPresenter::_showCount()
{
    if (!m_status_bar)
        return;
    m_status_bar->showRecording(
        QFileInfo(m_recorder->path()).fileName(), m_recorder->rowsRecorded());
}

// Shared by a finish and a failure; each step checks whether the session and status bar are still
// there.
void RecordingPresenter::_ended()
{
    if (m_session)
        m_session->removeOutput(m_recorder);
    m_count_timer.stop();
    if (m_status_bar)
        m_status_bar->clearRecording();
    m_record_action->setChecked(false);
}
