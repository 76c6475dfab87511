#include "ReadCommand.h"

#include "FileAccessError.h"
#include "SiPM.h"
#include "util/TerminationSignals.h"
#include "models/PdControlThread.h"
#include "util/LoggingFunctions.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcRead, "cli.read")

} // namespace

ReadCommand::ReadCommand(std::shared_ptr<SiPM> detector, Invocation invocation)
    : m_invocation(std::move(invocation))
    , m_task(std::make_shared<PdControlThread>(std::move(detector)))
{
    const MeasureSignals *task = m_task->signalObject();
    connect(task, &MeasureSignals::data_signal, this, &ReadCommand::_receive);
    connect(task, &MeasureSignals::com_error, this, &ReadCommand::_fail);
    connect(task, &MeasureSignals::unhandled_signal, this, &ReadCommand::_fail);
    connect(task, &MeasureSignals::finished, &m_loop, &QEventLoop::quit);
    connect(&m_recorder, &ReadingRecorder::failed, this,
        [this](const QString &, qint64, const ErrorInfo &error) { _fail(error); });
    m_duration.setSingleShot(true);
    connect(&m_duration, &QTimer::timeout, this, &ReadCommand::_stop);
}

ReadCommand::~ReadCommand() = default;

std::optional<ErrorInfo> ReadCommand::exec()
{
    m_termination = std::make_unique<TerminationSignals>();
    connect(m_termination.get(), &TerminationSignals::received, this, [this](int signal_number) {
        log_message(lcRead(), QStringLiteral("Stopping on signal %1").arg(signal_number));
        _stop();
    });
    _openOutput();
    if (m_invocation.duration)
        m_duration.start(*m_invocation.duration);
    startTask(m_pool, m_task);
    m_loop.exec();
    m_pool.waitForDone();
    m_recorder.finish();
    log_message(lcRead(), QStringLiteral("Read %1 rows").arg(m_rows));
    return m_error;
}

void ReadCommand::_openOutput()
{
    if (!m_invocation.output) {
        m_printer.emplace();
        return;
    }
    const QString path = *m_invocation.output;
    if (!m_invocation.overwrite && QFileInfo::exists(path))
        throw FileAccessError(
            QStringLiteral("%1 exists already; add --overwrite to replace it.").arg(path));
    m_recorder.start(path);
}

void ReadCommand::_receive(int count, double temperature)
{
    const bool enough = m_invocation.count && m_rows >= *m_invocation.count;
    if (enough || m_error)
        return;
    try {
        if (m_printer)
            m_printer->print(count, temperature);
        else
            m_recorder.record(count, count, temperature);
    } catch (...) {
        _fail(ErrorInfo::fromCurrentException());
        return;
    }
    ++m_rows;
    if (m_invocation.count && m_rows == *m_invocation.count)
        _stop();
}

void ReadCommand::_stop()
{
    if (std::exchange(m_stopping, true))
        return;
    m_duration.stop();
    m_task->stopThread();
}

void ReadCommand::_fail(const ErrorInfo &error)
{
    if (!m_error)
        m_error = error;
    _stop();
}
