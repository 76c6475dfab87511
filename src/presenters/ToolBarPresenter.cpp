/*
 * Carries out the toolbar's requests. The device search runs on a one-thread pool that the
 * presenter owns. Its outcome comes back through a shared SearchOutcome and is listed in the
 * address box. The other controls are relayed as signals. A search asked for while one runs only
 * sets a flag, so _searchReturned starts one more instead of showing a stale result. m_held_off,
 * m_searching and m_connected decide whether the connect and connect-another actions are offered,
 * and _offerAnother is rerun after the list, the connected names or the shown detector change.
 */
#include "ToolBarPresenter.h"

#include "BoundedSpinBox.h"
#include "DeviceMap.h"
#include "TavrinDeviceDetails.h"
#include "find_devices.h"
#include "util/LoggingFunctions.h"
#include "util/Worker.h"
#include "views/MainToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <exception>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcToolBar, "src.presenters.ToolBarPresenter")

QString nameOf(const TavrinDeviceDetails &details)
{
    // Same form as the names in m_connected, so _offerAnother can tell which listed devices are
    // already connected.
    return QStringLiteral("%1-%2").arg(details.product_id(), QString::number(details.serial_no()));
}

// nameOf's text with the port in parentheses; it is also set as the item's tooltip.
QString itemText(const QString &port, const TavrinDeviceDetails &details)
{
    return QStringLiteral("%1-%2 (%3)")
        .arg(details.product_id(), QString::number(details.serial_no()), port);
}

} // namespace

// Written by the search thread before the task reports that it has finished.
struct ToolBarPresenter::SearchOutcome
{
    DeviceMap devices;
    // Catches whatever find_sipms throws, so it can be rethrown on the presenter's thread instead
    // of leaving the worker thread.
    std::exception_ptr error;
};

ToolBarPresenter::ToolBarPresenter(MainToolBar *view, PortLister lister, QObject *parent)
    : QObject(parent)
    , view(view)
    , m_lister(std::move(lister))
{
    log_initialisation(lcToolBar(), QStringLiteral("ToolBarPresenter"));
    // One thread, and m_searching guards _startSearch, so at most one search task runs at a time.
    m_pool.setMaxThreadCount(1);
    // With no exclusion, checking connect_action never unchecks search_action; the group only
    // switches both off and on together.
    m_search_lock.setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    m_search_lock.addAction(view->search_action);
    m_search_lock.addAction(view->connect_action);
    _connectView();
}

ToolBarPresenter::~ToolBarPresenter()
{
    // Blocks until a running search ends, so the worker thread is done before the members go.
    m_pool.waitForDone();
    // The result of that search is never shown; give the actions back their states.
    m_search_lock.setEnabled(true);
}

void ToolBarPresenter::_connectView()
{
    connect(view->search_action, &QAction::triggered, this, &ToolBarPresenter::findDevices);
    connect(view->connect_action, &QAction::toggled, this, &ToolBarPresenter::connectClicked);
    connect(
        view->baseline_spinbox, &QSpinBox::valueChanged, this, &ToolBarPresenter::baseline_signal);
    connect(
        view->auto_baseline_action, &QAction::triggered, this, &ToolBarPresenter::zeroTriggered);
    // activated fires only on a choice by the user, not on setCurrentIndex, so setPrecision never
    // sends the shown level back.
    connect(view->precision_box, &QComboBox::activated, this, &ToolBarPresenter::precisionChanged);
    connect(view->run_action, &QAction::triggered, this, &ToolBarPresenter::run_signal);
    connect(view->temp_comp_action, &QAction::triggered, this, &ToolBarPresenter::temp_comp_signal);
}

void ToolBarPresenter::findDevices()
{
    log_function_start(lcToolBar(), QStringLiteral("findDevices"));
    // A request during a search only sets the flag; _searchReturned then starts one more search.
    if (m_searching) {
        m_search_again = true;
        return;
    }
    _startSearch();
}

void ToolBarPresenter::_startSearch()
{
    m_searching = true;
    m_search_lock.setEnabled(false);
    // Shared by the worker and the finished slot, so it lives until both have let go of it.
    const auto outcome = std::make_shared<SearchOutcome>();
    const auto task = std::make_shared<Worker>([lister = m_lister, outcome] {
        try {
            outcome->devices = find_sipms(lister);
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    // With this as context, the lambda runs in the presenter's thread whichever thread emits
    // finished.
    connect(task->signalObject(), &WorkerSignals::finished, this,
        [this, outcome] { _searchReturned(*outcome); });
    startTask(m_pool, task);
}

void ToolBarPresenter::_searchReturned(const SearchOutcome &outcome)
{
    // When restarting, m_searching and the lock stay on, and this result is dropped unseen.
    if (m_search_again) {
        // Asked for after this search began, so its result may already be stale.
        m_search_again = false;
        _startSearch();
    } else {
        _endSearch(outcome);
    }
    // Errors other than a failing port are not the search's to handle: they go on
    // to the application's error hook, as from any other slot.
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

void ToolBarPresenter::_endSearch(const SearchOutcome &outcome)
{
    m_searching = false;
    m_search_lock.setEnabled(true);
    // After a failed search, the earlier list stays.
    if (!outcome.error)
        _listDevices(outcome.devices);
    emit search_finished();
    // Last, because connecting hands control to the receivers of connect_signal.
    if (!outcome.error && outcome.devices.size() == 1)
        view->connect_action->setChecked(true);
}

void ToolBarPresenter::_listDevices(const DeviceMap &devices)
{
    log_debug(lcToolBar(), QStringLiteral("Photodetectors found: %1").arg(devices.size()));
    // Each item carries its TavrinDeviceDetails as data, which currentDevice and _offerAnother
    // read back.
    view->address_box->clear();
    for (const auto &[port, details] : devices) {
        const QString text = itemText(port, details);
        view->address_box->addItem(text, QVariant::fromValue(details));
        view->address_box->setItemData(view->address_box->count() - 1, text, Qt::ToolTipRole);
    }
    // Connect stays off with nothing found, or while zeroing holds the toolbar off.
    view->connect_action->setEnabled(!devices.isEmpty() && !m_held_off);
    _offerAnother();
}

void ToolBarPresenter::setConnectAnotherAction(QAction *action)
{
    m_another = action;
    // Hidden until _offerAnother finds a free device while one is connected.
    m_another->setVisible(false);
    connect(m_another, &QAction::triggered, this, [this] {
        // Nothing is emitted when the box is empty or its item holds no device details.
        if (const std::optional<TavrinDeviceDetails> device = currentDevice())
            emit connect_another_signal(*device);
    });
}

void ToolBarPresenter::setConnectedDetectors(const QStringList &names)
{
    m_connected = names;
    _offerAnother();
}

void ToolBarPresenter::_offerAnother()
{
    if (!m_another)
        return;
    // If the model is not a QStandardItemModel, taken rows cannot be greyed out, but the first
    // free row is still found.
    auto *model = qobject_cast<QStandardItemModel *>(view->address_box->model());
    int firstFree = -1;
    for (int row = 0; row < view->address_box->count(); ++row) {
        const auto details = view->address_box->itemData(row).value<TavrinDeviceDetails>();
        const bool taken = m_connected.contains(nameOf(details));
        if (model)
            model->item(row)->setEnabled(!taken);
        // firstFree stays -1 when the box is empty or every device is connected.
        if (!taken && firstFree < 0)
            firstFree = row;
    }
    const bool offered = view->connect_action->isChecked() && firstFree >= 0 && !m_held_off;
    m_another->setVisible(offered);
    m_another->setEnabled(offered && !m_searching);
    // While nothing is connected, the box is left as it is, so any device can be picked for the
    // first connection.
    if (!view->connect_action->isChecked())
        return;
    view->address_box->setEnabled(offered);
    // Moves to the first free device, so connect-another acts on one not yet connected.
    if (offered)
        view->address_box->setCurrentIndex(firstFree);
}

void ToolBarPresenter::showDetector(bool connected, bool running, const DetectorSettings &settings)
{
    {
        // Blocking toggled keeps connectClicked from connecting or disconnecting; only the state
        // is shown.
        const QSignalBlocker quiet(view->connect_action);
        view->connect_action->setChecked(connected);
    }
    // The view is told by hand, since the blocked action emitted nothing.
    view->connectTriggered(connected);
    view->pdConnected(connected);
    {
        const QSignalBlocker quiet(view->run_action);
        view->run_action->setChecked(running && connected);
    }
    view->runTriggered(running && connected);
    showDetectorSetting(QStringLiteral("baseline"), settings.baseline);
    setTempComp(settings.temp_comp);
    setPrecision(settings.precision);
    _offerAnother();
}

void ToolBarPresenter::connectClicked(bool connected)
{
    if (connected)
        connectToPd();
    else
        disconnectFromSipm();
}

std::optional<TavrinDeviceDetails> ToolBarPresenter::currentDevice() const
{
    const QVariant current = view->address_box->currentData();
    if (!current.canConvert<TavrinDeviceDetails>())
        return std::nullopt;
    return current.value<TavrinDeviceDetails>();
}

void ToolBarPresenter::connectToPd()
{
    log_function_start(lcToolBar(), QStringLiteral("connectToPd"));
    const QVariant current = view->address_box->currentData();
    if (!current.canConvert<TavrinDeviceDetails>())
        return;
    view->pdConnected(true);
    emit connect_signal(current.value<TavrinDeviceDetails>().address());
}

void ToolBarPresenter::zeroTriggered()
{
    log_function_start(lcToolBar(), QStringLiteral("zeroTriggered"));
    // Also sets m_held_off, so a search ending while zeroing does not turn connect back on.
    _setViewEnabled(false);
    emit zero_signal();
}

void ToolBarPresenter::finishZeroing(int baseline)
{
    log_function_start(
        lcToolBar(), QStringLiteral("finishZeroing"), { { QStringLiteral("baseline"), baseline } });
    // Not blocked: if the value changes, the spinbox emits valueChanged and so baseline_signal.
    setBaseline(baseline);
    _setViewEnabled(true);
}

void ToolBarPresenter::setBaseline(int baseline)
{
    view->baseline_spinbox->setValue(baseline);
}

void ToolBarPresenter::setTempComp(bool enabled)
{
    view->temp_comp_action->setChecked(enabled);
}

void ToolBarPresenter::setPrecision(int precision)
{
    // A level not in the box gives index -1, which leaves no current item.
    view->precision_box->setCurrentIndex(view->precision_box->findData(precision));
}

void ToolBarPresenter::showDetectorSetting(const QString &setting, int value)
{
    if (setting == QLatin1String("baseline")) {
        // Blocked so the shown value is not sent back as baseline_signal. Tcomp and precision need
        // no blocker, since setChecked and setCurrentIndex emit neither triggered nor activated.
        const QSignalBlocker quiet(view->baseline_spinbox);
        setBaseline(value);
    } else if (setting == QLatin1String("tcomp")) {
        setTempComp(value != 0);
    } else if (setting == QLatin1String("precision")) {
        setPrecision(value);
    }
}

// The current item carries the level; which index was picked does not matter.
void ToolBarPresenter::precisionChanged(int)
{
    emit precision_signal(view->precision_box->currentData().toInt());
}

void ToolBarPresenter::connectionError()
{
    log_function_start(lcToolBar(), QStringLiteral("connectionError"));
    // Clears the hold that zeroing may have left.
    m_held_off = false;
    view->pdConnected(false);
    resetActions();
}

void ToolBarPresenter::disconnectFromSipm()
{
    log_function_start(lcToolBar(), QStringLiteral("disconnectFromSipm"));
    view->pdConnected(false);
    resetActions();
    emit disconnect_signal();
}

void ToolBarPresenter::resetActions()
{
    // run_signal hangs on triggered, so unchecking here sends no run request.
    view->run_action->setChecked(false);
    // If connect_action was checked, unchecking emits toggled(false), which runs
    // disconnectFromSipm and disconnect_signal.
    view->connect_action->setChecked(false);
}

void ToolBarPresenter::setEnabled(bool enabled)
{
    _setViewEnabled(enabled);
}

void ToolBarPresenter::updateTheme()
{
    view->updateTheme();
}

void ToolBarPresenter::_setViewEnabled(bool enabled)
{
    // Read by _listDevices and _offerAnother, so neither turns actions back on while the view is
    // off.
    m_held_off = !enabled;
    view->setEnabled(enabled);
}
