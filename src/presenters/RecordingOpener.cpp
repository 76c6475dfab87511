/*
 * Reads a recording file and fills a plot buffer from it on the global thread pool, while a
 * non-modal progress dialog polls a shared atomic fraction every POLL_MS. open stops any earlier
 * job, makes a fresh stop source and starts a task that hands its Outcome to a QPromise. The
 * watcher's finished signal brings done back to the owner's thread, which emits opened or failed
 * unless a stop was requested. The job captures the progress atomic and the stop token by value,
 * so it keeps them while it runs. The fraction runs from 0 to READING_SHARE for the file and from
 * there to 1 for the buffer.
 */
#include "RecordingOpener.h"

#include "TavrinError.h"
#include "recordings/RecordingReader.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>

namespace {

// The dialog's range; a share of 0.42 done shows as 420.
constexpr int PROGRESS_STEPS = 1000;
constexpr int POLL_MS = 50;
// The plot buffer reports its progress this often, in readings.
constexpr qsizetype REPORT_EVERY = qsizetype(1) << 16;

} // namespace

RecordingOpener::RecordingOpener(QWidget *dialog_parent, QObject *parent)
    : QObject(parent)
    , m_watcher(new QFutureWatcher<Outcome>(this))
    , m_dialog(new QProgressDialog(dialog_parent))
    , m_progress(std::make_shared<std::atomic<double>>(0.0))
{
    m_dialog->setWindowTitle(tr("Open Recording"));
    m_dialog->setRange(0, PROGRESS_STEPS);
    // With both off, the dialog neither hides nor resets itself on reaching its maximum; only
    // cancel and done hide it.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // Shown as soon as open asks, without the dialog's usual wait before it appears.
    m_dialog->setMinimumDuration(0);
    m_dialog->setWindowModality(Qt::NonModal);
    // Kept hidden until open shows it.
    m_dialog->reset();
    m_dialog->hide();
    m_poll.setInterval(POLL_MS);
    connect(&m_poll, &QTimer::timeout, this, &RecordingOpener::showProgress);
    connect(m_dialog, &QProgressDialog::canceled, this, &RecordingOpener::cancel);
    connect(m_watcher, &QFutureWatcherBase::finished, this, &RecordingOpener::done);
}

RecordingOpener::~RecordingOpener()
{
    // The job holds what it needs; it only has to stop early.
    m_stop.request_stop();
}

// Progress and the stop are checked only every REPORT_EVERY readings, starting at reading 0. For
// 200000 readings that reports 0, 0.328, 0.655 and 0.983. An empty recording still gets a buffer
// of capacity 1.
std::unique_ptr<SignalBuffer> RecordingOpener::bufferOf(
    const Recording &recording, const std::function<void(double)> &progress, std::stop_token stop)
{
    const qsizetype size = recording.size();
    auto buffer = std::make_unique<SignalBuffer>(std::max(size, qsizetype(1)));
    const std::span<const quint32> elapsed = recording.elapsedMs();
    qint64 time = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (i % REPORT_EVERY == 0) {
            if (stop.stop_requested())
                return nullptr;
            if (progress)
                progress(double(i) / double(size));
        }
        // The plot needs times that never step back; the figures come from the
        // recording's own times.
        time = std::max(time, qint64(elapsed[size_t(i)]));
        // Clamped to the buffer's limit so append keeps every reading, which the assertion checks
        // in debug builds.
        const qint64 count = std::clamp(
            recording.shownCount(i), -SignalBuffer::VALUE_LIMIT, SignalBuffer::VALUE_LIMIT);
        [[maybe_unused]] const SignalBuffer::Append kept = buffer->append(count, time);
        Q_ASSERT(kept == SignalBuffer::Append::Kept);
    }
    return buffer;
}

// The old job's token is stopped first and a new source made, so the new job's token starts
// unstopped and a result from the old job is ignored in done.
void RecordingOpener::open(const QString &path)
{
    cancel();
    m_stop = std::stop_source();
    m_path = path;
    m_opening = true;
    m_progress->store(0.0);
    m_dialog->setLabelText(tr("Reading %1\u2026").arg(QFileInfo(path).fileName()));
    m_dialog->setValue(0);
    m_dialog->show();
    m_poll.start();
    auto promise = std::make_shared<QPromise<Outcome>>();
    m_watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start(
        [promise, path, progress = m_progress, stop = m_stop.get_token()] {
            promise->start();
            promise->addResult(read(path, *progress, stop));
            promise->finish();
        });
}

// Reader progress fills 0 to 0.85 and buffer progress fills the rest. A buffer half done shows
// 0.85 + 0.5 × 0.15 = 0.925.
RecordingOpener::Outcome RecordingOpener::read(
    const QString &path, std::atomic<double> &progress, std::stop_token stop)
{
    try {
        std::optional<Recording> recording = RecordingReader::read(
            path, [&](double done) { progress.store(done * READING_SHARE); }, stop);
        // An empty outcome, a null recording with no message, comes from a stop; done drops it
        // since the stop was requested.
        if (!recording)
            return {};
        std::unique_ptr<SignalBuffer> buffer = bufferOf(
            *recording,
            [&](double done) { progress.store(READING_SHARE + done * (1.0 - READING_SHARE)); },
            stop);
        if (!buffer)
            return {};
        return { std::make_shared<const ReviewedRecording>(
                     ReviewedRecording { path, std::move(*recording), std::move(buffer) }),
            {} };
    } catch (const TavrinError &error) {
        return { nullptr, error.message() };
    } catch (const std::bad_alloc &) {
        return { nullptr, tr("Not enough memory to read this recording.") };
    }
}

// The running job keeps going until it next checks its token; its result is then dropped by done.
void RecordingOpener::cancel()
{
    m_stop.request_stop();
    m_opening = false;
    m_poll.stop();
    m_dialog->hide();
}

void RecordingOpener::showProgress()
{
    m_dialog->setValue(int(m_progress->load() * PROGRESS_STEPS));
}

void RecordingOpener::done()
{
    // Cancelled or replaced by a newer open: the result is not wanted.
    if (m_stop.stop_requested())
        return;
    m_opening = false;
    m_poll.stop();
    m_dialog->hide();
    const Outcome outcome = m_watcher->result();
    if (outcome.recording)
        emit opened(outcome.recording);
    else
        emit failed(m_path, outcome.error);
}
