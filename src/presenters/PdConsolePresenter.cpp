#include "PdConsolePresenter.h"

#include "Application.h"
#include "DeviceConnectionError.h"
#include "SiPM.h"
#include "TavrinError.h"
#include "UnreadableRepliesError.h"
#include "measurement/DetectorFollower.h"
#include "measurement/PdControlThread.h"
#include "presenters/DataPlotPresenter.h"
#include "util/LoggingFunctions.h"
#include "util/Worker.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/CountLCD.h"
#include "views/console_views/DataDisplay.h"
#include "views/console_views/PlotControlWidget.h"

#include "CheckableControlButton.h"
#include "RepaintPacer.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcConsole, "src.presenters.PdConsolePresenter")

// Outside the detector's count range: no maximum and no minimum yet.
constexpr qint64 NO_MAXIMUM = -100000000;
constexpr qint64 NO_MINIMUM = 100000000;

constexpr std::chrono::seconds WAIT_TICK { 1 };

} // namespace

PdConsolePresenter::PdConsolePresenter(ConsoleTab *view, QThreadPool *thread_pool, QObject *parent)
    : QObject(parent)
    , view(view)
    , data_view(view->data_display)
    , m_thread_pool(thread_pool)
    , m_plot_presenter(new DataPlotPresenter(view->plot_controls, view->data_plot, this))
    , m_follower(new DetectorFollower(system_ports, this))
    , m_reconnect_timeout(DetectorFollower::DEFAULT_TIMEOUT)
    , m_max_count(NO_MAXIMUM)
    , m_min_count(NO_MINIMUM)
{
    connect(m_plot_presenter, &DataPlotPresenter::cursor_signal, data_view->cursor_lcd,
        qOverload<int>(&OutputLCD::display));
    connect(m_plot_presenter, &DataPlotPresenter::cursor_time_signal, data_view,
        &DataDisplay::showCursorTime);
    connect(m_plot_presenter, &DataPlotPresenter::message_signal, this,
        &PdConsolePresenter::message_signal);
    connect(m_plot_presenter, &DataPlotPresenter::reset_signal, this,
        &PdConsolePresenter::_resetDataDisplay);
    connect(m_plot_presenter, &DataPlotPresenter::zero_signal, this, &PdConsolePresenter::setZero);
    connect(m_follower, &DetectorFollower::found, this, &PdConsolePresenter::_detectorFound);
    connect(m_follower, &DetectorFollower::gave_up, this, &PdConsolePresenter::_giveUp);
    m_wait_ticker.setInterval(WAIT_TICK);
    connect(&m_wait_ticker, &QTimer::timeout, this, &PdConsolePresenter::_showWaiting);
    // Every reading changes the read-outs; painting the window for each one would
    // cost far more than the reading itself, and no screen shows it faster anyway.
    new RepaintPacer(view);
}

PdConsolePresenter::~PdConsolePresenter() = default;

void PdConsolePresenter::updateTheme(const QString &theme)
{
    m_plot_presenter->updateTheme(theme);
}

void PdConsolePresenter::writeConfig()
{
    m_plot_presenter->writePlotConfig();
}

void PdConsolePresenter::readConfig()
{
    m_plot_presenter->readPlotConfig();
}

void PdConsolePresenter::connectPd(std::shared_ptr<SiPM> detector)
{
    m_detector = std::move(detector);
    m_identity.reset();
}

void PdConsolePresenter::connectPd(std::shared_ptr<SiPM> detector,
    const TavrinDeviceDetails &identity, const DetectorSettings &settings)
{
    connectPd(std::move(detector));
    m_identity = identity;
    m_settings = settings;
}

void PdConsolePresenter::setPortLister(PortLister lister)
{
    m_follower->setPortLister(std::move(lister));
}

void PdConsolePresenter::setReconnect(bool on)
{
    log_function_start(
        lcConsole(), QStringLiteral("setReconnect"), { { QStringLiteral("on"), on } });
    m_reconnect = on;
    if (!on && _lostDetector())
        _giveUp();
}

void PdConsolePresenter::setReconnectTimeout(std::chrono::milliseconds timeout)
{
    m_reconnect_timeout = timeout;
}

void PdConsolePresenter::runClicked(bool run)
{
    if (run) {
        startMeasurement();
        return;
    }
    // Stopped while the detector is away: the console ends as it would have without
    // waiting for it.
    const bool lost = _lostDetector();
    stopMeasurement();
    if (lost)
        _reportLostConnection();
}

void PdConsolePresenter::startMeasurement()
{
    if (!m_detector || isReconnecting()) {
        log_debug(lcConsole(), QStringLiteral("No detector to measure with"));
        return;
    }
    // A task that is still stopping holds the port; the next one waits for it.
    if (m_measure_thread) {
        m_start_pending = true;
        return;
    }
    try {
        log_function_start(lcConsole(), QStringLiteral("startMeasurement"),
            { { QStringLiteral("detector"), m_detector->toString() } });
        _startTask(std::make_shared<PdControlThread>(m_detector));
    } catch (...) {
        Application::reportError(ErrorInfo::fromCurrentException());
    }
}

void PdConsolePresenter::_startTask(std::shared_ptr<PdControlThread> task)
{
    const MeasureSignals *signals_ = task->signalObject();
    connect(signals_, &MeasureSignals::baseline, this, &PdConsolePresenter::_taskZeroed);
    connect(signals_, &MeasureSignals::com_error, this, &PdConsolePresenter::_comError);
    connect(signals_, &MeasureSignals::data_signal, this, &PdConsolePresenter::_receiveData);
    connect(signals_, &MeasureSignals::finished, this, &PdConsolePresenter::_threadStopped);
    connect(signals_, &MeasureSignals::unhandled_signal, this, &PdConsolePresenter::_threadError);
    m_measure_thread = task;
    m_running = true;
    startTask(*m_thread_pool, std::move(task));
}

void PdConsolePresenter::stopMeasurement()
{
    m_start_pending = false;
    m_follow_when_stopped = false;
    if (isReconnecting())
        _endWaiting();
    if (!m_measure_thread)
        return;
    m_measure_thread->stopThread();
    m_running = false;
}

void PdConsolePresenter::disconnectPd()
{
    m_start_pending = false;
    m_follow_when_stopped = false;
    if (isReconnecting())
        _endWaiting();
    if (!m_measure_thread) {
        _pdDisconnected();
        return;
    }
    // Acted on when the task's finished arrives, which also covers a task that had
    // already left its loop and will never announce the disconnection itself.
    m_disconnect_requested = true;
    m_measure_thread->disconnectPd();
}

void PdConsolePresenter::setBaseline(int baseline)
{
    log_function_start(lcConsole(), QStringLiteral("setBaseline"),
        { { QStringLiteral("baseline"), baseline }, { QStringLiteral("running"), m_running } });
    if (!m_detector)
        return;
    m_settings.baseline = baseline;
    // Given to the detector when it is back.
    if (isReconnecting())
        return;
    if (m_running) {
        m_measure_thread->setBaseline(baseline);
        return;
    }
    _writeToDetector([this, baseline] { m_detector->setBaseline(baseline); },
        tr("Failed to set baseline. Device may be disconnected."));
}

void PdConsolePresenter::setTempComp(bool temp_comp)
{
    log_function_start(lcConsole(), QStringLiteral("setTempComp"),
        { { QStringLiteral("temp_comp"), temp_comp }, { QStringLiteral("running"), m_running } });
    if (!m_detector)
        return;
    m_settings.temp_comp = temp_comp;
    // Given to the detector when it is back.
    if (isReconnecting())
        return;
    if (m_running) {
        m_measure_thread->setToggleTempComp(temp_comp);
        return;
    }
    _writeToDetector([this, temp_comp] { m_detector->setTempCompensation(temp_comp); },
        tr("Failed to set temperature compensation. Device may be disconnected."));
}

void PdConsolePresenter::setPrecision(int precision)
{
    log_function_start(lcConsole(), QStringLiteral("setPrecision"),
        { { QStringLiteral("precision"), precision }, { QStringLiteral("running"), m_running } });
    if (!m_detector)
        return;
    m_settings.precision = precision;
    // Given to the detector when it is back.
    if (isReconnecting())
        return;
    if (m_running) {
        m_measure_thread->setChangePrecision(precision);
        return;
    }
    _writeToDetector([this, precision] { m_detector->setPrecision(precision); },
        tr("Failed to set precision. Device may be disconnected."));
}

// Only a lost connection is the user's to hear about; a rejected or malformed
// reply is a fault for the error hook.
void PdConsolePresenter::_writeToDetector(
    const std::function<void()> &write, const QString &failure)
{
    try {
        write();
    } catch (const DeviceConnectionError &) {
        emit comm_error_signal(failure);
    } catch (...) {
        Application::reportError(ErrorInfo::fromCurrentException());
    }
}

void PdConsolePresenter::autoZero()
{
    log_function_start(
        lcConsole(), QStringLiteral("autoZero"), { { QStringLiteral("running"), m_running } });
    // The toolbar waits for the new baseline or a failure, so one of them must come.
    if (!m_detector || isReconnecting()) {
        _zeroFailed();
        return;
    }
    if (m_running) {
        m_task_zero_pending = true;
        m_measure_thread->setAutoZero();
        return;
    }
    auto worker = std::make_shared<Worker>([detector = m_detector] { return detector->zero(); });
    const WorkerSignals *signals_ = worker->signalObject();
    connect(signals_, &WorkerSignals::error, this, &PdConsolePresenter::zeroError);
    connect(signals_, &WorkerSignals::finished, this, &PdConsolePresenter::zeroFinished);
    connect(signals_, &WorkerSignals::result, this, [this](const QVariant &baseline) {
        m_settings.baseline = baseline.toInt();
        emit baseline_signal(baseline.toInt());
    });
    m_zero_worker = worker;
    startTask(*m_thread_pool, std::move(worker));
}

void PdConsolePresenter::_taskZeroed(int baseline)
{
    m_task_zero_pending = false;
    m_settings.baseline = baseline;
    emit baseline_signal(baseline);
}

void PdConsolePresenter::zeroError(const ErrorInfo &error)
{
    log_traceback(lcConsole(), error);
    _zeroFailed();
}

void PdConsolePresenter::_zeroFailed()
{
    emit comm_error_signal(tr("Failed to auto zero baseline. Device may be disconnected."));
}

void PdConsolePresenter::zeroFinished()
{
    m_zero_worker.reset();
}

void PdConsolePresenter::_comError(const ErrorInfo &error)
{
    log_traceback(lcConsole(), error);
    if (_shouldReconnect(error)) {
        m_follow_when_stopped = true;
        return;
    }
    m_task_zero_pending = false;
    if (error.kind() == QLatin1String(UnreadableRepliesError::KIND)) {
        emit comm_error_signal(tr("The photodetector's replies cannot be read, so the measurement "
                                  "was stopped. Check the detector and its cable, then connect "
                                  "again."));
        return;
    }
    _reportLostConnection();
}

void PdConsolePresenter::_reportLostConnection()
{
    emit comm_error_signal(
        tr("Unable to communicate with the device, please check the connection and try again."));
}

// A zeroing under way when the detector went away is reported as failed, as without
// reconnecting: its baseline would be unknown.
bool PdConsolePresenter::_shouldReconnect(const ErrorInfo &error) const
{
    return m_reconnect && m_identity && m_running && !m_disconnect_requested && !m_task_zero_pending
        && DetectorFollower::wentAway(error);
}

void PdConsolePresenter::_threadError(const ErrorInfo &error)
{
    log_traceback(lcConsole(), error);
    emit error_signal(error);
}

void PdConsolePresenter::_threadStopped()
{
    m_measure_thread.reset();
    m_running = false;
    // A zeroing the task never got to still owes the toolbar its answer.
    if (std::exchange(m_task_zero_pending, false))
        _zeroFailed();
    if (std::exchange(m_disconnect_requested, false)) {
        _pdDisconnected();
        return;
    }
    // The task has closed the port: the search may open it, should the detector still
    // be there.
    if (std::exchange(m_follow_when_stopped, false)) {
        _waitForDetector();
        return;
    }
    if (std::exchange(m_start_pending, false))
        startMeasurement();
}

void PdConsolePresenter::_waitForDetector()
{
    const QString name = DetectorFollower::nameOf(*m_identity);
    if (!isReconnecting()) {
        m_lost.start();
        log_message(lcConsole(), QStringLiteral("%1 went away during the measurement").arg(name));
        emit detector_lost_signal(name);
    }
    m_follower->follow(
        *m_identity, m_reconnect_timeout - std::chrono::milliseconds(m_lost.elapsed()));
    m_wait_ticker.start();
    _showWaiting();
}

void PdConsolePresenter::_showWaiting()
{
    emit reconnect_wait_signal(
        DetectorFollower::nameOf(*m_identity), static_cast<int>(m_lost.elapsed() / 1000));
}

void PdConsolePresenter::_detectorFound(const TavrinDeviceDetails &found)
{
    if (!isReconnecting())
        return;
    auto detector = std::make_shared<SiPM>(found.address(), m_detector->baudrate(),
        m_detector->read_timeout(), m_detector->write_timeout());
    std::shared_ptr<PdControlThread> task;
    try {
        task = std::make_shared<PdControlThread>(detector);
    } catch (const TavrinError &) {
        // Gone again between the search and now; the search goes on.
        log_traceback(lcConsole(), ErrorInfo::fromCurrentException());
        _waitForDetector();
        return;
    }
    m_settings.restoreWith(*task);
    const qint64 gap_ms = m_lost.elapsed();
    _endWaiting();
    log_message(lcConsole(),
        QStringLiteral("%1 is back at %2 after %3 ms")
            .arg(DetectorFollower::nameOf(found), found.address())
            .arg(gap_ms));
    m_detector = std::move(detector);
    emit detector_back_signal(gap_ms);
    _startTask(std::move(task));
}

void PdConsolePresenter::_giveUp()
{
    m_follow_when_stopped = false;
    if (isReconnecting())
        _endWaiting();
    _reportLostConnection();
}

void PdConsolePresenter::_endWaiting()
{
    m_follower->stop();
    m_wait_ticker.stop();
    m_lost.invalidate();
    emit reconnect_end_signal();
}

void PdConsolePresenter::_receiveData(int data, double temperature)
{
    const qint64 value = data - m_zero;
    m_plot_presenter->updatePlot(value);
    // Drawn once per screen frame: at thousands of readings a second, drawing each
    // would cost more than everything else a reading does.
    data_view->measure_lcd->showCountPaced(value);
    // The extremes are those of the plot's buffer, which keeps them as readings come
    // and go instead of searching all of it for every reading.
    const SignalBuffer &buffer = m_plot_presenter->signal_data();
    if (const qint64 maximum = buffer.maximum(); maximum != m_max_count) {
        m_max_count = maximum;
        data_view->max_lcd->showCountPaced(m_max_count);
    }
    if (const qint64 minimum = buffer.minimum(); minimum != m_min_count) {
        m_min_count = minimum;
        data_view->min_lcd->showCountPaced(m_min_count);
    }
    emit temperature_signal(temperature);
    emit reading_signal(data, value, temperature);
}

void PdConsolePresenter::setZero(bool zero)
{
    log_function_start(
        lcConsole(), QStringLiteral("setZero"), { { QStringLiteral("zero"), zero } });
    if (!m_detector) {
        m_plot_presenter->setZeroState(false);
        return;
    }
    if (zero) {
        // The number shown is the newest reading, even if its frame has not come yet.
        data_view->measure_lcd->showPendingCount();
        m_zero = static_cast<qint64>(data_view->measure_lcd->value());
        _enableZeroCount(true);
        m_plot_presenter->setZero(m_zero);
        return;
    }
    _enableZeroCount(false);
    m_plot_presenter->resetZero();
    m_zero = 0;
}

void PdConsolePresenter::_enableZeroCount(bool on)
{
    // Until the next reading there are no extremes (after a disconnection, say):
    // the starting values are no readings, to be neither shifted nor shown.
    if (!hasExtremes())
        return;
    const qint64 shift = on ? -m_zero : m_zero;
    m_max_count += shift;
    m_min_count += shift;
    data_view->max_lcd->showCount(m_max_count);
    data_view->min_lcd->showCount(m_min_count);
}

bool PdConsolePresenter::hasExtremes() const
{
    return m_max_count != NO_MAXIMUM && m_min_count != NO_MINIMUM;
}

void PdConsolePresenter::_resetValues()
{
    m_max_count = NO_MAXIMUM;
    m_min_count = NO_MINIMUM;
    m_zero = 0;
}

void PdConsolePresenter::_resetDataDisplay()
{
    _resetValues();
    data_view->measure_lcd->showCount(0);
    data_view->max_lcd->showCount(0);
    data_view->min_lcd->showCount(0);
}

void PdConsolePresenter::_pdDisconnected()
{
    m_detector.reset();
    m_identity.reset();
    m_measure_thread.reset();
    m_running = false;
    // The plot keeps its data, shifted by the zero while its zero button is on; the
    // zero stays so that the next readings and a later zero off agree with them.
    const qint64 zero = m_zero;
    _resetValues();
    if (view->plot_controls->zero_button->isChecked())
        m_zero = zero;
    emit disconnect_signal();
}
