#pragma once

#include "ErrorInfo.h"
#include "Invocation.h"
#include "ReadingPrinter.h"
#include "SerialPortEntry.h"
#include "TavrinDeviceDetails.h"
#include "models/DetectorFollower.h"
#include "models/DetectorSettings.h"
#include "models/ReadingPublisher.h"
#include "models/ReadingRecorder.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

class PdControlThread;
class SiPM;
class StandardInputLines;
class TerminationSignals;

// The console's measurement loop on the command line: every reading of the measurement
// task becomes one row, on standard output or in a recording, until the count, the
// duration, SIGINT or SIGTERM ends the measurement, or an error does. With --publish,
// every reading goes to the broker as well; the broker away does not stop the reading,
// the broker refusing it does. With reconnecting, a detector that went away is searched
// for through lister and read on when it is back, its settings restored; the gap is
// marked with two event rows.
class ReadCommand : public QObject
{
    Q_OBJECT

public:
    // Makes the measurement task, which asks the detector who it is (and, to reconnect,
    // its settings); device errors reach the caller.
    ReadCommand(
        std::shared_ptr<SiPM> detector, Invocation invocation, PortLister lister = system_ports);
    ~ReadCommand() override;

    // Opens the output, measures, and returns once the task has ended, the port is
    // closed and every row is written; with the error that ended the measurement, if
    // one did. Throws FileAccessError when the output cannot be opened, or exists and
    // may not be replaced.
    std::optional<ErrorInfo> exec();

    // How long the end of a reading waits for the broker to take what is queued.
    static constexpr std::chrono::milliseconds PUBLISH_PATIENCE { 10000 };

private:
    void _setTask(std::shared_ptr<PdControlThread> task);
    void _openOutput();
    void _openPublisher();
    void _publisherStateChanged(ReadingPublisher::State state, const QString &message);
    void _finishPublishing();
    void _receive(int count, double temperature);
    void _comError(const ErrorInfo &error);
    void _taskEnded();
    void _followDetector();
    void _detectorFound(const TavrinDeviceDetails &found);
    void _mark(const QString &text);
    void _writeEvent(const QString &event);
    void _stop();
    void _fail(const ErrorInfo &error);

    const Invocation m_invocation;
    QThreadPool m_pool;
    std::shared_ptr<PdControlThread> m_task;
    std::unique_ptr<TerminationSignals> m_termination;
    std::unique_ptr<StandardInputLines> m_markers;
    ReadingRecorder m_recorder;
    std::optional<ReadingPrinter> m_printer;
    std::unique_ptr<ReadingPublisher> m_publisher;
    bool m_brokerAway = false;
    QEventLoop m_loop;
    QTimer m_duration;
    qint64 m_rows = 0;
    int m_marker_count = 0;
    bool m_stopping = false;
    std::optional<ErrorInfo> m_error;

    // Reconnecting: who the detector is and what it was set to.
    std::optional<TavrinDeviceDetails> m_identity;
    DetectorSettings m_settings;
    DetectorFollower m_follower;
    // The error that ended the measurement on the detector now searched for.
    std::optional<ErrorInfo> m_lost_error;
    bool m_follow_when_ended = false;
    QElapsedTimer m_lost;
};
