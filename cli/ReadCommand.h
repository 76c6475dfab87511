#pragma once

#include "ErrorInfo.h"
#include "Invocation.h"
#include "SerialPortEntry.h"
#include "measurement/MeasurementSession.h"
#include "outputs/ReadingPublisher.h"

#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class ProgressLine;
class RowSink;
class RowWriter;
class SiPM;
class StandardInputLines;
class TerminationSignals;

// The console's measurement loop on the command line: every reading of the measurement
// task becomes one row in each output, until the count, the duration, SIGINT or SIGTERM
// ends the measurement, or an error does. With --publish, every reading goes to the
// broker as well; the broker away does not stop the reading, the broker refusing it does.
// With reconnecting, a detector that went away is searched for (at the port given, or
// through the lister) and read on when it is back, its settings restored; the gap is
// marked with two event rows. The rows start with the detector's identity and settings.
//
// The readings reach the outputs in the task's own thread, and an output's queue that
// is full holds the task back, so a slow consumer slows the measurement instead of
// filling memory. The publisher never holds it back: its own queue drops the oldest
// reading and counts it. This thread only steers, so a signal is always seen: the event
// rows it writes never wait for room, and while an output is full it reads no more
// marker lines.
class ReadCommand : public QObject
{
    Q_OBJECT

public:
    // After SIGINT or SIGTERM, how long an output may wait for its consumer before it
    // is given up on; the rows it did not write are then reported.
    static constexpr std::chrono::milliseconds GRACE { 1000 };
    // How often marker lines held back by a full output look for room again.
    static constexpr std::chrono::milliseconds MARKER_RETRY { 100 };

    struct Result
    {
        // The error that ended the measurement.
        std::optional<ErrorInfo> error;
        // The signal that ended it.
        std::optional<int> signal;
        // For each output that did not write every reading, a line that says so.
        QStringList unwritten;
    };

    // Asks the detector who it is and how it is set; device errors reach the caller.
    ReadCommand(
        std::shared_ptr<SiPM> detector, Invocation invocation, PortLister lister = system_ports);
    ~ReadCommand() override;

    // Opens the outputs, measures, and returns once the task has ended, the port is
    // closed and every output has written its rows or given up. Throws FileAccessError
    // when the output file cannot be opened, or exists and may not be replaced.
    Result exec();

    // How long the end of a reading waits for the broker to take what is queued.
    static constexpr std::chrono::milliseconds PUBLISH_PATIENCE { 10000 };

private:
    void _openOutputs();
    void _addOutput(std::unique_ptr<RowSink> sink);
    void _openPublisher();
    void _publisherStateChanged(ReadingPublisher::State state, const QString &message);
    void _finishPublishing();
    void _readMarkers();
    void _mark(const QString &text);
    void _resumeMarkers();
    bool _anyOutputFull() const;
    void _stop();
    void _interrupt(int signal_number);
    void _abandonOutputs();
    void _abandonStuckOutputs();
    void _fail(const ErrorInfo &error);
    // No more rows come: the outputs write what they hold, and the loop ends after them.
    void _closeOutputs();
    void _outputFinished();
    QStringList _unwritten() const;

    const Invocation m_invocation;
    QThreadPool m_pool;
    MeasurementSession m_session;
    std::unique_ptr<TerminationSignals> m_termination;
    // Fixed before the task starts, so that the task's thread may walk it.
    std::vector<std::unique_ptr<RowWriter>> m_outputs;
    std::unique_ptr<ProgressLine> m_progress;
    // Made before the task starts, like the outputs.
    std::unique_ptr<ReadingPublisher> m_publisher;
    bool m_brokerAway = false;
    std::unique_ptr<StandardInputLines> m_markers;
    QTimer m_markerRoom;
    int m_markerCount = 0;
    QEventLoop m_loop;
    QTimer m_duration;
    QTimer m_grace;
    // The elapsed times count from here, the start of the run.
    std::chrono::steady_clock::time_point m_started;
    bool m_stopping = false;
    bool m_outputsClosed = false;
    std::size_t m_outputsDone = 0;
    std::optional<ErrorInfo> m_error;
    std::optional<int> m_signal;
};
