#pragma once

#include "models/data_models/SignalBuffer.h"
#include "recordings/Recording.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stop_token>

class QProgressDialog;
class QWidget;

// A recording read back for review, with its readings also in a plot buffer, whose
// summaries draw and measure millions of readings quickly.
struct ReviewedRecording
{
    QString path;
    Recording recording;
    std::unique_ptr<SignalBuffer> buffer;
};

// Reads a recording on the thread pool while a progress dialog, which can cancel it,
// shows how far it got. The file is read and the plot buffer filled away from the
// window, which only ever polls the share done.
class RecordingOpener : public QObject
{
    Q_OBJECT

public:
    // The share of the work spent reading the file; the rest fills the plot buffer.
    static constexpr double READING_SHARE = 0.85;

    explicit RecordingOpener(QWidget *dialog_parent, QObject *parent = nullptr);
    ~RecordingOpener() override;

    bool isOpening() const { return m_opening; }
    QProgressDialog *progressDialog() const { return m_dialog; }

    // Fills a plot buffer from a recording's readings, counts as shown at their elapsed
    // times. None when `stop` was requested.
    static std::unique_ptr<SignalBuffer> bufferOf(const Recording &recording,
        const std::function<void(double)> &progress = {}, std::stop_token stop = {});

public slots:
    // Starts reading; a reading still under way is cancelled first.
    void open(const QString &path);
    void cancel();

signals:
    void opened(std::shared_ptr<const ReviewedRecording> recording);
    // The file could not be read as a recording; the message says why.
    void failed(const QString &path, const QString &message);

private:
    struct Outcome
    {
        std::shared_ptr<const ReviewedRecording> recording;
        QString error;
    };

    // Runs on the thread pool.
    static Outcome read(const QString &path, std::atomic<double> &progress, std::stop_token stop);
    void done();
    void showProgress();

    QFutureWatcher<Outcome> *const m_watcher;
    QProgressDialog *const m_dialog;
    QTimer m_poll;
    std::shared_ptr<std::atomic<double>> m_progress;
    std::stop_source m_stop;
    QString m_path;
    bool m_opening = false;
};
