/*
 * Runs one measurement session for a console tab and shows what it measures. The constructor
 * connects the session's readings, events and failures to this class's slots and signals, and
 * connects the plot presenter's cursor, reset and zero signals to the read-outs. Each reading goes
 * through _receiveReading, which subtracts m_zero, feeds the plot, and shows the count and the
 * extremes held by the plot's buffer. Setting changes go to the session first, and are written to
 * the detector directly only when the session's setter returns false. m_zero and the cached
 * extremes are shared state, and setZero, _enableZeroCount, _resetValues and _pdDisconnected keep
 * them in step with the plot.
 */
#include "PdConsolePresenter.h"

#include "Application.h"
#include "DeviceConnectionError.h"
#include "SettingRefusedError.h"
#include "SiPM.h"
#include "measurement/MeasurementSession.h"
#include "measurement/ReadingClock.h"
#include "measurement/RecordingEvent.h"
#include "presenters/DataPlotPresenter.h"
#include "util/LoggingFunctions.h"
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

// Truncates the time point to whole milliseconds since the steady clock's epoch, which the plot
// uses as its time axis; for example, 1,234,567 µs becomes 1234.
qint64 steadyMilliseconds(std::chrono::steady_clock::time_point time)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(time.time_since_epoch()).count();
}

} // namespace

// The extremes start at the sentinels so that hasExtremes stays false until a reading arrives. The
// session searches system_ports for a lost detector until setPortLister replaces it.
PdConsolePresenter::PdConsolePresenter(ConsoleTab *view, QThreadPool *thread_pool, QObject *parent)
    : QObject(parent)
    , view(view)
    , data_view(view->data_display)
    , m_plot_presenter(new DataPlotPresenter(view->plot_controls, view->data_plot, this))
    , m_session(new MeasurementSession(thread_pool, system_ports, this))
    , m_max_count(NO_MAXIMUM)
    , m_min_count(NO_MINIMUM)
{
    // qOverload picks the int form of OutputLCD::display, because naming an overloaded member
    // function alone is ambiguous to connect.
    connect(m_plot_presenter, &DataPlotPresenter::cursor_signal, data_view->cursor_lcd,
        qOverload<int>(&OutputLCD::display));
    connect(m_plot_presenter, &DataPlotPresenter::cursor_time_signal, data_view,
        &DataDisplay::showCursorTime);
    connect(m_plot_presenter, &DataPlotPresenter::message_signal, this,
        &PdConsolePresenter::message_signal);
    // A reset of the plot clears the zero and the extremes and sets all three read-outs to 0.
    connect(m_plot_presenter, &DataPlotPresenter::reset_signal, this,
        &PdConsolePresenter::_resetDataDisplay);
    connect(m_plot_presenter, &DataPlotPresenter::zero_signal, this, &PdConsolePresenter::setZero);
    // Queued while a measurement task hands them over in its thread, in their order;
    // what the session tells between tasks comes at once, after them.
    connect(m_session, &MeasurementSession::reading, this, &PdConsolePresenter::_receiveReading);
    connect(m_session, &MeasurementSession::event, this, &PdConsolePresenter::event_signal);
    connect(m_session, &MeasurementSession::detector_back, this,
        &PdConsolePresenter::detector_back_signal);
    connect(m_session, &MeasurementSession::zeroed, this, &PdConsolePresenter::baseline_signal);
    connect(m_session, &MeasurementSession::zero_failed, this, &PdConsolePresenter::_zeroFailed);
    // The end of a failed measurement goes to _failed, which chooses the message by the error kind
    // and the reason for the end.
    connect(m_session, &MeasurementSession::failed, this, &PdConsolePresenter::_failed);
    // When the search for a lost detector runs out, the user gets the same lost-connection message
    // they would have got at once without reconnecting.
    connect(
        m_session, &MeasurementSession::gave_up, this, &PdConsolePresenter::_reportLostConnection);
    connect(
        m_session, &MeasurementSession::unexpected_error, this, &PdConsolePresenter::_threadError);
    connect(
        m_session, &MeasurementSession::disconnected, this, &PdConsolePresenter::_pdDisconnected);
    connect(m_session, &MeasurementSession::detector_lost, this,
        &PdConsolePresenter::detector_lost_signal);
    connect(
        m_session, &MeasurementSession::waiting, this, &PdConsolePresenter::reconnect_wait_signal);
    connect(m_session, &MeasurementSession::reconnect_ended, this,
        &PdConsolePresenter::reconnect_end_signal);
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

bool PdConsolePresenter::hasDetector() const
{
    return m_session->hasDetector();
}

bool PdConsolePresenter::isRunning() const
{
    return m_session->isRunning();
}

bool PdConsolePresenter::isReconnecting() const
{
    return m_session->isReconnecting();
}

// Returns nullopt while the zero button is off, even though m_zero is a plain number. Callers only
// get an offset when the zero is actually applied.
std::optional<qint64> PdConsolePresenter::zeroOffset() const
{
    if (!view->plot_controls->zero_button->isChecked())
        return std::nullopt;
    return m_zero;
}

void PdConsolePresenter::connectPd(std::shared_ptr<SiPM> detector)
{
    m_session->setDetector(std::move(detector));
}

void PdConsolePresenter::connectPd(std::shared_ptr<SiPM> detector,
    const TavrinDeviceDetails &identity, const DetectorSettings &settings)
{
    m_session->setDetector(std::move(detector), identity, settings);
}

void PdConsolePresenter::setPortLister(PortLister lister)
{
    m_session->setPortLister(std::move(lister));
}

void PdConsolePresenter::setReconnect(bool on)
{
    log_function_start(
        lcConsole(), QStringLiteral("setReconnect"), { { QStringLiteral("on"), on } });
    m_session->setReconnect(on);
}

void PdConsolePresenter::setReconnectTimeout(std::chrono::milliseconds timeout)
{
    m_session->setReconnectTimeout(timeout);
}

// The session state is read before stopping, so it describes the session at the moment the user
// pressed stop.
void PdConsolePresenter::runClicked(bool run)
{
    if (run) {
        startMeasurement();
        return;
    }
    // Stopped while the detector is away: the console ends as it would have without
    // waiting for it.
    const bool lost = m_session->isFollowing();
    stopMeasurement();
    if (lost)
        _reportLostConnection();
}

// Errors from starting are handed to the application's error report rather than thrown out of a
// slot.
void PdConsolePresenter::startMeasurement()
{
    try {
        m_session->start();
    } catch (...) {
        Application::reportError(ErrorInfo::fromCurrentException());
    }
}

void PdConsolePresenter::stopMeasurement()
{
    m_session->stop();
}

void PdConsolePresenter::disconnectPd()
{
    m_session->disconnect();
}

// Nothing happens without a detector. If the session's setter returns true, the change is
// finished. Otherwise the value is written to the detector directly, and the event is recorded
// only when that write succeeds.
void PdConsolePresenter::setBaseline(int baseline)
{
    log_function_start(lcConsole(), QStringLiteral("setBaseline"),
        { { QStringLiteral("baseline"), baseline }, { QStringLiteral("running"), isRunning() } });
    if (!hasDetector() || m_session->setBaseline(baseline))
        return;
    if (_writeToDetector(
            [detector = m_session->detector(), baseline] { detector->setBaseline(baseline); },
            tr("Failed to set baseline. Device may be disconnected.")))
        m_session->addEvent(RecordingEvent::baseline(baseline));
}

// Works the same way as setBaseline, for temperature compensation.
void PdConsolePresenter::setTempComp(bool temp_comp)
{
    log_function_start(lcConsole(), QStringLiteral("setTempComp"),
        { { QStringLiteral("temp_comp"), temp_comp }, { QStringLiteral("running"), isRunning() } });
    if (!hasDetector() || m_session->setTempComp(temp_comp))
        return;
    if (_writeToDetector([detector = m_session->detector(),
                             temp_comp] { detector->setTempCompensation(temp_comp); },
            tr("Failed to set temperature compensation. Device may be disconnected.")))
        m_session->addEvent(RecordingEvent::tempCompensation(temp_comp));
}

// Works the same way as setBaseline, for precision.
void PdConsolePresenter::setPrecision(int precision)
{
    log_function_start(lcConsole(), QStringLiteral("setPrecision"),
        { { QStringLiteral("precision"), precision }, { QStringLiteral("running"), isRunning() } });
    if (!hasDetector() || m_session->setPrecision(precision))
        return;
    if (_writeToDetector(
            [detector = m_session->detector(), precision] { detector->setPrecision(precision); },
            tr("Failed to set precision. Device may be disconnected.")))
        m_session->addEvent(RecordingEvent::precision(precision));
}

// Only a lost connection is the user's to hear about; a rejected or malformed
// reply is a fault for the error hook.
bool PdConsolePresenter::_writeToDetector(
    const std::function<void()> &write, const QString &failure)
{
    // Returns true only when the write throws nothing. Each kind of failure goes to its own
    // channel, and every failure returns false.
    try {
        write();
        return true;
    } catch (const DeviceConnectionError &) {
        emit comm_error_signal(failure);
    } catch (const SettingRefusedError &error) {
        // Passes on the value the detector reported that it holds, so the view can show the real
        // setting.
        emit setting_refused_signal(error.message(), error.setting(), error.actual());
    } catch (...) {
        Application::reportError(ErrorInfo::fromCurrentException());
    }
    return false;
}

void PdConsolePresenter::autoZero()
{
    log_function_start(
        lcConsole(), QStringLiteral("autoZero"), { { QStringLiteral("running"), isRunning() } });
    // The result comes back later through the session's zeroed signal (re-emitted as
    // baseline_signal) or through zero_failed.
    m_session->zero();
}

void PdConsolePresenter::_zeroFailed()
{
    emit comm_error_signal(tr("Failed to auto zero baseline. Device may be disconnected."));
}

void PdConsolePresenter::_failed(MeasurementEnd why, const ErrorInfo &error)
{
    log_traceback(lcConsole(), error);
    // A refused setting is checked first, whatever the reason for the end, because its message
    // explains why the session stopped.
    if (error.kind() == QLatin1String(SettingRefusedError::KIND)) {
        emit comm_error_signal(tr("%1. The measurement was stopped; connect again to see the "
                                  "settings the detector holds.")
                                   .arg(error.message()));
        return;
    }
    if (why == MeasurementEnd::Unreadable) {
        emit comm_error_signal(tr("The photodetector's replies cannot be read, so the measurement "
                                  "was stopped. Check the detector and its cable, then connect "
                                  "again."));
        return;
    }
    // Any reason other than Unreadable is reported as a lost connection.
    _reportLostConnection();
}

void PdConsolePresenter::_reportLostConnection()
{
    emit comm_error_signal(
        tr("Unable to communicate with the device, please check the connection and try again."));
}

void PdConsolePresenter::_threadError(const ErrorInfo &error)
{
    emit error_signal(error);
}

void PdConsolePresenter::addEvent(const QString &text)
{
    m_session->addEvent(text);
}

void PdConsolePresenter::_receiveData(int data, double temperature)
{
    // The count and temperature are wrapped in a Reading stamped at the moment of arrival; any
    // other fields keep their defaults.
    _receiveReading({ .count = data, .temperature = temperature, .time = ReadingClock().now() });
}

void PdConsolePresenter::_receiveReading(Reading reading)
{
    // With m_zero at 200, a count of 1500 is shown as 1300. While the zero is off m_zero is 0, so
    // the zeroed value equals the raw count.
    reading.zeroed = reading.count - m_zero;
    const qint64 value = reading.zeroed;
    m_plot_presenter->setBaseline(reading.baseline);
    m_plot_presenter->updatePlot(value, steadyMilliseconds(reading.time.monotonic));
    // Drawn once per screen frame: at thousands of readings a second, drawing each
    // would cost more than everything else a reading does.
    data_view->measure_lcd->showCountPaced(value);
    // The extremes are those of the plot's buffer, which keeps them as readings come
    // and go instead of searching all of it for every reading.
    const SignalBuffer &buffer = m_plot_presenter->signal_data();
    // A read-out is redrawn only when its extreme changes. The first reading replaces the
    // sentinels because the buffer's extremes differ from them.
    if (const qint64 maximum = buffer.maximum(); maximum != m_max_count) {
        m_max_count = maximum;
        data_view->max_lcd->showCountPaced(m_max_count);
    }
    if (const qint64 minimum = buffer.minimum(); minimum != m_min_count) {
        m_min_count = minimum;
        data_view->min_lcd->showCountPaced(m_min_count);
    }
    // The signals are emitted after the displays are updated, and they carry the zeroed count.
    emit temperature_signal(reading.temperature);
    emit reading_signal(reading);
}

void PdConsolePresenter::setZero(bool zero)
{
    log_function_start(
        lcConsole(), QStringLiteral("setZero"), { { QStringLiteral("zero"), zero } });
    if (!hasDetector()) {
        m_plot_presenter->setZeroState(false);
        return;
    }
    if (zero) {
        // The number shown is the newest reading, even if its frame has not come yet.
        data_view->measure_lcd->showPendingCount();
        // An offset set by zeroTo takes precedence over the live count. The displayed value is
        // used only after showPendingCount has brought it up to the newest reading.
        m_zero = m_requested_zero.value_or(static_cast<qint64>(data_view->measure_lcd->value()));
        // Must come after m_zero is set, because the shift uses the new zero. For example, with a
        // max of 1500, a min of 1200 and a zero of 1300, the read-outs become 200 and -100.
        _enableZeroCount(true);
        m_plot_presenter->setZero(m_zero);
        m_session->setZeroOffset(m_zero);
        return;
    }
    // Must come before m_zero is reset to 0, because it shifts the extremes back by +m_zero;
    // resetting first would shift them by nothing.
    _enableZeroCount(false);
    m_plot_presenter->resetZero();
    m_zero = 0;
    m_session->setZeroOffset(std::nullopt);
}

// The plot's zero state is switched off and then on again, with m_requested_zero set only across
// the switch back on. A zero taken at that moment uses offset, and the offset is cleared at once
// so that later zeros use the live count.
void PdConsolePresenter::zeroTo(qint64 offset)
{
    m_plot_presenter->setZeroState(false);
    m_requested_zero = offset;
    m_plot_presenter->setZeroState(true);
    m_requested_zero.reset();
}

void PdConsolePresenter::_enableZeroCount(bool on)
{
    // Until the next reading there are no extremes (after a disconnection, say):
    // the starting values are no readings, to be neither shifted nor shown.
    if (!hasExtremes())
        return;
    // A zero of 300 turns a max of 1000 into 700 when switched on, and back into 1000 when
    // switched off.
    const qint64 shift = on ? -m_zero : m_zero;
    m_max_count += shift;
    m_min_count += shift;
    data_view->max_lcd->showCount(m_max_count);
    data_view->min_lcd->showCount(m_min_count);
}

bool PdConsolePresenter::hasExtremes() const
{
    // Both extremes must have left their sentinels. Otherwise nothing counts as an extreme.
    return m_max_count != NO_MAXIMUM && m_min_count != NO_MINIMUM;
}

// Only the local state is reset here. Each caller decides separately whether the session's zero
// offset is cleared as well.
void PdConsolePresenter::_resetValues()
{
    m_max_count = NO_MAXIMUM;
    m_min_count = NO_MINIMUM;
    m_zero = 0;
}

void PdConsolePresenter::_resetDataDisplay()
{
    _resetValues();
    // The session's offset is cleared along with m_zero, so that later readings reach the console
    // unshifted.
    m_session->setZeroOffset(std::nullopt);
    data_view->measure_lcd->showCount(0);
    data_view->max_lcd->showCount(0);
    data_view->min_lcd->showCount(0);
}

void PdConsolePresenter::_pdDisconnected()
{
    // The plot keeps its data, shifted by the zero while its zero button is on; the
    // zero stays so that the next readings and a later zero off agree with them.
    const qint64 zero = m_zero;
    // _resetValues also clears m_zero, so the saved zero is put back only when the button is on.
    // Otherwise the session's offset is cleared to match.
    _resetValues();
    if (view->plot_controls->zero_button->isChecked())
        m_zero = zero;
    else
        m_session->setZeroOffset(std::nullopt);
    // Emitted only after the zero and the extremes are settled, so receivers see the final state.
    emit disconnect_signal();
}
