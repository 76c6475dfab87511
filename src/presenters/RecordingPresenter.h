#pragma once

#include "ErrorInfo.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <functional>

class QAction;
class ReadingRecorder;
class StatusBar;

// Records every reading that reaches the console to a file while the record entry is
// on: it asks for the file, feeds the recorder, keeps the status bar's count and ends
// the recording when the detector goes, the window closes or the file fails.
class RecordingPresenter : public QObject
{
    Q_OBJECT

public:
    // Asks the user for the file to record to; an empty text when cancelled.
    using PathQuestion = std::function<QString()>;

    RecordingPresenter(QAction *record_action, StatusBar *status_bar, PathQuestion ask_path,
        QObject *parent = nullptr);
    ~RecordingPresenter() override;

    bool isRecording() const;
    const ReadingRecorder &recorder() const { return *m_recorder; }

public slots:
    void toggleRecording(bool on);
    void record(int raw, qint64 shown, double temperature);
    // A row of its own with the event's text and empty count fields.
    void recordEvent(const QString &event);
    // "marker {number}: {text}", with the time the marker was set.
    void recordMarker(
        int number, const QString &text, std::chrono::steady_clock::time_point set_at);
    void recordDetectorLost();
    void recordDetectorBack(qint64 gap_ms);
    // Writes what is left and closes the file.
    void finishRecording();

signals:
    // The recording ended because its file could not be written; the measurement goes on.
    void failed_signal(const QString &message, const ErrorInfo &error);

private:
    void _start();
    void _failed(const QString &path, const ErrorInfo &error);
    void _showCount();
    void _ended();

    QAction *const m_record_action;
    StatusBar *const m_status_bar;
    const PathQuestion m_ask_path;
    ReadingRecorder *const m_recorder;
    // The count in the status bar follows at a pace the eye can read.
    QTimer m_count_timer;
};
