#pragma once

#include "ErrorInfo.h"
#include "Invocation.h"
#include "SerialPortEntry.h"

#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class DetectorRun;
class ProgressLine;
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
// Several detectors are read side by side, each in a DetectorRun of its own with its
// own measurement thread and outputs, so that one that is slow, silent or gone holds
// none of the others back and ends only its own rows. The count, the duration and a
// signal apply to all; marker lines go to every detector's rows.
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

    // A detector whose part ended in an error: named by `label` when there are several.
    struct Failure
    {
        QString label;
        QString port;
        ErrorInfo error;
    };

    struct Result
    {
        // The errors that ended the measurement, one for each detector they ended.
        std::vector<Failure> failures;
        // The signal that ended it.
        std::optional<int> signal;
        // For each output that did not write every reading, a line that says so.
        QStringList unwritten;
    };

    // Asks the detector who it is and how it is set; device errors reach the caller.
    ReadCommand(
        std::shared_ptr<SiPM> detector, Invocation invocation, PortLister lister = system_ports);
    // Asks the detectors at `ports`, all at once, who they are and how they are set. One
    // that cannot be asked, or that answers with the name of one before it, is a failure
    // of its own; the others are read.
    ReadCommand(const QStringList &ports, Invocation invocation, PortLister lister = system_ports);
    ~ReadCommand() override;

    // Opens the outputs, measures, and returns once every task has ended, the ports are
    // closed and every output has written its rows or given up. With one detector, throws
    // FileAccessError when the output file cannot be opened, or exists and may not be
    // replaced; with several, that ends the detector's part.
    Result exec();

    // How long the end of a reading waits for the broker to take what is queued.
    static constexpr std::chrono::milliseconds PUBLISH_PATIENCE { 10000 };

private:
    void _addRun(std::shared_ptr<SiPM> detector, const PortLister &lister, const QString &label);
    void _refuse(const QString &label, const QString &port, const ErrorInfo &error);
    void _openRuns();
    void _readMarkers();
    void _mark(const QString &text);
    void _resumeMarkers();
    bool _anyOutputFull() const;
    void _stop();
    void _interrupt(int signal_number);
    void _abandonOutputs();
    void _abandonStuckOutputs();
    void _runFinished();
    Result _result();

    const Invocation m_invocation;
    std::vector<std::unique_ptr<DetectorRun>> m_runs;
    std::unique_ptr<TerminationSignals> m_termination;
    std::unique_ptr<ProgressLine> m_progress;
    std::unique_ptr<StandardInputLines> m_markers;
    QTimer m_markerRoom;
    int m_markerCount = 0;
    QEventLoop m_loop;
    QTimer m_duration;
    QTimer m_grace;
    bool m_stopping = false;
    std::size_t m_runsDone = 0;
    std::vector<Failure> m_failures;
    std::optional<int> m_signal;
};
