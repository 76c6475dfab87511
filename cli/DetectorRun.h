#pragma once

#include "ErrorInfo.h"
#include "Invocation.h"
#include "SerialPortEntry.h"
#include "TavrinDeviceDetails.h"
#include "measurement/DetectorSettings.h"
#include "measurement/MeasurementSession.h"
#include "outputs/ReadingPublisher.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class RowSink;
class RowWriter;
class SiPM;

// One detector's part of `read`: its measurement session, measuring on a thread of its
// own, and the outputs its readings go to (a file, standard output, a broker). It ends
// on its own, after its count, or when its detector or one of its outputs fails, and
// leaves any other detector's part alone; `finished` says its outputs have written
// their rows or given up.
class DetectorRun : public QObject
{
    Q_OBJECT

public:
    // Who a detector is and how it is set, as it said at the start.
    struct Answers
    {
        TavrinDeviceDetails identity;
        DetectorSettings settings;
    };

    // Asks the detector who it is and how it is set; device errors reach the caller.
    static Answers ask(SiPM &detector);
    // "SIPM-A1-1042" with every character a file name may not safely hold replaced.
    static QString fileNameOf(const TavrinDeviceDetails &identity);

    // `label` names the detector on standard output and in messages; empty when it is
    // the only one, whose rows carry no name.
    DetectorRun(std::shared_ptr<SiPM> detector, const Answers &answers,
        const Invocation &invocation, PortLister lister, const QString &label,
        QObject *parent = nullptr);
    ~DetectorRun() override;

    QString port() const;
    QString label() const { return m_label; }
    // "SIPM-A1-1042".
    QString name() const;

    // Opens the file, standard output and the broker's connection; several detectors'
    // standard outputs take turns through `standardOutputTurn`. Throws FileAccessError
    // when the output file cannot be opened, or exists and may not be replaced.
    void open(std::shared_ptr<std::mutex> standardOutputTurn = nullptr);
    // The output the progress line follows.
    const RowWriter &firstOutput() const { return *m_outputs.front(); }
    // Measures; the elapsed times count from `started`, and with several detectors
    // their readings' times too.
    void start(const Stamp &started);
    // Ends the measurement; the outputs write what they hold, then `finished` follows.
    void stop();
    // Returns once the measurement task has ended and the detector's port is closed.
    void waitForTask() { m_pool.waitForDone(); }
    void mark(const QString &text);
    bool anyOutputFull() const;
    void abandonOutputs();
    void abandonStuckOutputs(std::chrono::milliseconds span);
    // Gives the broker until `deadline` to take the readings still queued.
    void finishPublishing(std::chrono::steady_clock::time_point deadline);

    // The error that ended this detector's part.
    const std::optional<ErrorInfo> &error() const { return m_error; }
    // For each output that did not write every reading, a line that says so.
    QStringList unwritten() const;

signals:
    void finished();

private:
    void _addOutput(std::unique_ptr<RowSink> sink);
    void _openPublisher();
    void _publisherStateChanged(ReadingPublisher::State state, const QString &message);
    void _fail(const ErrorInfo &error);
    void _closeOutputs();
    void _outputFinished();
    void _finish();
    QString _outputPath() const;

    const Invocation &m_invocation;
    const QString m_label;
    QThreadPool m_pool;
    MeasurementSession m_session;
    // Fixed before the task starts, so that the task's thread may walk it.
    std::vector<std::unique_ptr<RowWriter>> m_outputs;
    // Made before the task starts, like the outputs.
    std::unique_ptr<ReadingPublisher> m_publisher;
    bool m_brokerAway = false;
    bool m_stopping = false;
    bool m_outputsClosed = false;
    std::size_t m_outputsDone = 0;
    std::optional<ErrorInfo> m_error;
};
