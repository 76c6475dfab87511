#pragma once

#include "ErrorInfo.h"
#include "Invocation.h"
#include "ReadingPrinter.h"
#include "models/ReadingPublisher.h"
#include "models/ReadingRecorder.h"

#include <QEventLoop>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

class PdControlThread;
class SiPM;
class TerminationSignals;

// The console's measurement loop on the command line: every reading of the measurement
// task becomes one row, on standard output or in a recording, until the count, the
// duration, SIGINT or SIGTERM ends the measurement, or an error does. With --publish,
// every reading goes to the broker as well; the broker away does not stop the reading,
// the broker refusing it does.
class ReadCommand : public QObject
{
    Q_OBJECT

public:
    // Makes the measurement task, which asks the detector who it is; device errors
    // reach the caller.
    ReadCommand(std::shared_ptr<SiPM> detector, Invocation invocation);
    ~ReadCommand() override;

    // Opens the output, measures, and returns once the task has ended, the port is
    // closed and every row is written; with the error that ended the measurement, if
    // one did. Throws FileAccessError when the output cannot be opened, or exists and
    // may not be replaced.
    std::optional<ErrorInfo> exec();

    // How long the end of a reading waits for the broker to take what is queued.
    static constexpr std::chrono::milliseconds PUBLISH_PATIENCE { 10000 };

private:
    void _openOutput();
    void _openPublisher();
    void _publisherStateChanged(ReadingPublisher::State state, const QString &message);
    void _finishPublishing();
    void _receive(int count, double temperature);
    void _stop();
    void _fail(const ErrorInfo &error);

    const Invocation m_invocation;
    QThreadPool m_pool;
    std::shared_ptr<PdControlThread> m_task;
    std::unique_ptr<TerminationSignals> m_termination;
    ReadingRecorder m_recorder;
    std::optional<ReadingPrinter> m_printer;
    std::unique_ptr<ReadingPublisher> m_publisher;
    bool m_brokerAway = false;
    QEventLoop m_loop;
    QTimer m_duration;
    qint64 m_rows = 0;
    bool m_stopping = false;
    std::optional<ErrorInfo> m_error;
};
