#pragma once

#include "ErrorInfo.h"
#include "measurement/Reading.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>

#include <functional>

class MeasurementSession;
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
    // The event rows that open a recording: which detector, and how it is set.
    using StartRows = std::function<QStringList()>;
    using Clock = std::function<Stamp()>;

    RecordingPresenter(QAction *record_action, StatusBar *status_bar, PathQuestion ask_path,
        QObject *parent = nullptr);
    ~RecordingPresenter() override;

    bool isRecording() const;
    const ReadingRecorder &recorder() const { return *m_recorder; }
    // The rows open each recording, at the time `clock` gives, from which on it holds
    // the readings.
    void setStartRows(StartRows rows, Clock clock);
    // The session whose readings and events are recorded; set before recording starts.
    void setSession(MeasurementSession *session);
    // Where the recording is shown; none while its detector's tab is in the background.
    void setStatusBar(StatusBar *status_bar);

public slots:
    void toggleRecording(bool on);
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
    QPointer<StatusBar> m_status_bar;
    const PathQuestion m_ask_path;
    StartRows m_start_rows;
    QPointer<MeasurementSession> m_session;
    Clock m_clock;
    ReadingRecorder *const m_recorder;
    // The count in the status bar follows at a pace the eye can read.
    QTimer m_count_timer;
};
