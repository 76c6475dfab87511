/*
 * Builds the main window and coordinates one or more detector consoles, each shown as a tab with
 * its own presenters. The menu bar and toolbar act on the console in front, m_front, which
 * _pageShown updates when the tab changes; console signals reach the shared views only while their
 * console is in front. Connecting goes through _openDetector, which builds the detector, hands it
 * to a console and announces it to the overview. Disconnecting removes extra tabs together with
 * their consoles. Window geometry, theme and menu settings are read at construction and written on
 * close.
 */
#include "MainWindow.h"

#include "Application.h"
#include "DeviceConnectionError.h"
#include "ProgramVersion.h"
#include "SiPM.h"
#include "Startup.h"
#include "TavrinDeviceDetails.h"
#include "Themes.h"
#include "UpdateCheck.h"
#include "WidgetUtilities.h"
#include "measurement/MeasurementSession.h"
#include "measurement/ReadingClock.h"
#include "measurement/RecordingEvent.h"
#include "presenters/AllDetectorsPresenter.h"
#include "presenters/CountingStatisticsPresenter.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/DetectorConsole.h"
#include "presenters/MarkerPresenter.h"
#include "presenters/MenuBarPresenter.h"
#include "presenters/PdConsolePresenter.h"
#include "presenters/PublishingPresenter.h"
#include "presenters/RecordingOpener.h"
#include "presenters/RecordingPresenter.h"
#include "presenters/RecordingReviewPresenter.h"
#include "presenters/StatisticsPresenter.h"
#include "presenters/ToolBarPresenter.h"
#include "util/LoggingFunctions.h"
#include "views/CentralWidget.h"
#include "views/MainToolBar.h"
#include "views/MenuBar.h"
#include "views/StatusBar.h"
#include "views/console_views/AllDetectorsView.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/DataFileName.h"
#include "views/console_views/PlotControlWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QToolBar>

#include <algorithm>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcWindow, "src.MainWindow")

const QString DARK = QStringLiteral("dark");
const QString LIGHT = QStringLiteral("light");

QApplication &application()
{
    return *qobject_cast<QApplication *>(QCoreApplication::instance());
}

// Where windows may lie on the screen that shows the point, else on the primary screen.
QRect availableAreaAt(const QPoint &point)
{
    // screenAt gives null for a point off every screen, such as one stored for a monitor that has
    // since been disconnected. With no screen at all the result is an empty rectangle, which
    // fittedInto treats as no limit.
    const QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// A stored point or size as large as an int holds would overflow the rectangles made
// from it; no screen or window comes near Qt's largest widget size.
QPoint boundedPoint(const QPoint &point)
{
    // A stored x of INT_MAX, for example, becomes QWIDGETSIZE_MAX (16777215), which still leaves
    // room to add a width without overflow.
    return { std::clamp(point.x(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
        std::clamp(point.y(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) };
}

QSize boundedSize(const QSize &size)
{
    // Only the upper end is limited; a negative or invalid size passes through, to be caught by
    // the callers' emptiness check or by minimumSizeHint.
    return size.boundedTo({ QWIDGETSIZE_MAX, QWIDGETSIZE_MAX });
}

// The rectangle shrunk and moved no more than it takes to lie within the area.
QRect fittedInto(const QRect &wanted, const QRect &area)
{
    // An empty area means no screen was found, so the wanted rectangle is kept as it is.
    if (area.isEmpty())
        return wanted;
    // The size shrinks to the area first, and then the position is clamped so that the right and
    // bottom edges stay inside. With area 0,0 1920x1080 and wanted 1800,100 400x300, x = max(0,
    // min(1800, 1920 - 400)) = 1520.
    const QSize size = wanted.size().boundedTo(area.size());
    // QRect's right() is left + width - 1, hence the + 1.
    const int x = std::max(area.left(), std::min(wanted.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - size.height()));
    return { QPoint(x, y), size };
}

} // namespace

MainWindow::MainWindow(PortLister lister, QUrl update_url, QWidget *parent)
    : QMainWindow(parent)
    , main_view(new CentralWidget(this))
    , menu_bar_view(new MenuBar(this))
    , menu_bar_presenter(new MenuBarPresenter(menu_bar_view, this))
    , tool_bar_view(new MainToolBar(this))
    , tool_bar_presenter(new ToolBarPresenter(tool_bar_view, lister, this))
    , status_bar_view(new StatusBar(this))
    , first_console(new DetectorConsole(
          main_view->console_tab, &thread_pool, status_bar_view,
          [this](const DetectorConsole &console) { return _askRecordingPath(console); },
          [this](const PublishDialog::Choice &choice, const QString &note) {
              return _askBroker(choice, note);
          },
          this))
    , pd_presenter(first_console->pd_presenter)
    , update_check(new UpdateCheck(status_bar_view, this))
    , recording_presenter(first_console->recording_presenter)
    , publishing_presenter(first_console->publishing_presenter)
    , marker_presenter(first_console->marker_presenter)
    , statistics_presenter(first_console->statistics_presenter)
    , counting_presenter(first_console->counting_presenter)
    , recording_opener(new RecordingOpener(this, this))
    , connect_another_action(new QAction(tr("Connect &Another Detector"), this))
    , all_detectors_presenter(
          std::make_unique<AllDetectorsPresenter>(new AllDetectorsView(main_view)))
    , m_update_url(std::move(update_url))
    , m_lister(std::move(lister))
    , m_front(first_console)
{
    // The first console is listed like every other, so the config, theme, reconnect and shutdown
    // loops reach it too.
    m_all_consoles << first_console;
    pd_presenter->setPortLister(m_lister);
    // initUI reads the stored configuration and shows the window; this happens before any signal
    // is wired.
    initUI();
    _connectSignals();
    // A device search starts as soon as the window is wired.
    tool_bar_presenter->findDevices();
}

// Tasks still on the pools hold the detectors and report to the presenters: they
// end before anything they report to goes.
MainWindow::~MainWindow()
{
    // Measurements stop first so that no new tasks are queued; waitForDone then blocks until the
    // running tasks end.
    for (DetectorConsole *console : std::as_const(m_all_consoles))
        console->pd_presenter->stopMeasurement();
    thread_pool.waitForDone();
    // The first console measures on this window's pool, which goes before the children.
    qDeleteAll(std::exchange(m_all_consoles, {}));
}

// Returns the consoles in the order their tabs appear, leaving out any console whose tab is not
// shown, such as a first console whose tab was removed.
QList<DetectorConsole *> MainWindow::consoles() const
{
    QList<DetectorConsole *> shown;
    for (QWidget *page : main_view->pages()) {
        for (DetectorConsole *console : m_all_consoles) {
            if (console->tab == page)
                shown << console;
        }
    }
    return shown;
}

void MainWindow::setOverview(QWidget *overview)
{
    // The overview page gets the tab label "All".
    main_view->setOverview(overview, tr("All"));
}

void MainWindow::initUI()
{
    log_debug(lcWindow(), QStringLiteral("Initialising UI"));
    setWindowTitle(
        QStringLiteral("Tavrin %1 %2")
            .arg(QApplication::applicationName(), QString::fromLatin1(PROGRAM_VERSION_TEXT)));
    setWindowIcon(QIcon(QStringLiteral(":/tavrin-icon")));
    setCentralWidget(main_view);
    setMenuBar(menu_bar_view);
    addToolBar(Qt::TopToolBarArea, tool_bar_view);
    setStatusBar(status_bar_view);
    // _readWindowConfig shows the window, so the menu bar, toolbar and status bar must already be
    // in place.
    _readWindowConfig();
}

void MainWindow::_connectSignals()
{
    connect(menu_bar_view->open_recording_action, &QAction::triggered, this,
        &MainWindow::askToOpenRecording);
    connect(recording_opener, &RecordingOpener::opened, this, &MainWindow::showRecording);
    connect(recording_opener, &RecordingOpener::failed, this, &MainWindow::refuseRecording);
    _connectMenus();
    _connectToolBar();
    connect(main_view, &CentralWidget::current_page_changed, this, &MainWindow::_pageShown);
    _wireConsole(first_console);
    // Copies the first console's record and publish state into the menu once, since none of the
    // change signals has fired yet.
    _mirrorMenuActions();
    // Also pushes the menu's current reconnect options to the first console.
    _connectReconnecting();
    _connectOverview();
}

void MainWindow::_connectMenus()
{
    // Closing every window runs each window's closeEvent, including this window's question about
    // running measurements.
    connect(
        menu_bar_presenter, &MenuBarPresenter::exit_signal, qApp, &QApplication::closeAllWindows);
    connect(menu_bar_presenter, &MenuBarPresenter::search_signal, tool_bar_presenter,
        &ToolBarPresenter::findDevices);
    connect(menu_bar_presenter, &MenuBarPresenter::theme_signal, this, &MainWindow::toggleTheme);
    connect(
        menu_bar_presenter, &MenuBarPresenter::update_signal, this, &MainWindow::checkForUpdates);
    // The entries act on the detector in front, and then show what it does.
    connect(menu_bar_presenter, &MenuBarPresenter::record_signal, this, [this](bool on) {
        m_front->recording_presenter->toggleRecording(on);
        _mirrorMenuActions();
    });
    connect(menu_bar_presenter, &MenuBarPresenter::publish_signal, this, [this](bool on) {
        m_front->publishing_presenter->togglePublishing(on);
        _mirrorMenuActions();
    });
    // Saved plot colours show at once, on the detector in front.
    connect(menu_bar_presenter->settings_view.get(), &SettingsDialog::save_signal, this,
        [this] { m_front->pd_presenter->plot_presenter()->setNewColours(); });
}

void MainWindow::_connectToolBar()
{
    // Offered in the File menu and on a bar of its own beside the toolbar, both seen
    // only while there is another detector to connect.
    menu_bar_view->file_menu->insertAction(
        menu_bar_view->open_recording_action, connect_another_action);
    connect_another_action->setStatusTip(
        tr("Connect the selected photodetector as well, in a tab of its own."));
    auto *another_bar = new QToolBar(tr("Another Detector"), this);
    another_bar->setObjectName(QStringLiteral("another_detector_bar"));
    another_bar->setContextMenuPolicy(Qt::PreventContextMenu);
    another_bar->addAction(connect_another_action);
    // The bar stays hidden until the action first becomes visible; visibleChanged keeps the two in
    // step after that.
    another_bar->hide();
    addToolBar(Qt::TopToolBarArea, another_bar);
    connect(connect_another_action, &QAction::visibleChanged, another_bar,
        [this, another_bar] { another_bar->setVisible(connect_another_action->isVisible()); });
    tool_bar_presenter->setConnectAnotherAction(connect_another_action);
    connect(tool_bar_presenter, &ToolBarPresenter::connect_another_signal, this,
        &MainWindow::connectAnother);
    connect(tool_bar_presenter, &ToolBarPresenter::connect_signal, this, &MainWindow::connectToPd);
    connect(tool_bar_presenter, &ToolBarPresenter::baseline_signal, this,
        [this](int baseline) { m_front->setBaseline(baseline); });
    connect(tool_bar_presenter, &ToolBarPresenter::disconnect_signal, this,
        [this] { m_front->pd_presenter->disconnectPd(); });
    connect(tool_bar_presenter, &ToolBarPresenter::precision_signal, this,
        [this](int precision) { m_front->setPrecision(precision); });
    connect(tool_bar_presenter, &ToolBarPresenter::run_signal, this,
        [this](bool run) { m_front->run(run); });
    connect(tool_bar_presenter, &ToolBarPresenter::temp_comp_signal, this,
        [this](bool temp_comp) { m_front->setTempComp(temp_comp); });
    // The toolbar is held until the zeroing returns; so is the choice of tab.
    connect(tool_bar_presenter, &ToolBarPresenter::zero_signal, this, [this] {
        main_view->tab_bar->setEnabled(false);
        m_front->pd_presenter->autoZero();
    });
    // Both toggles refresh the status bar, which shows compensation only while a detector is
    // connected.
    connect(tool_bar_view->temp_comp_action, &QAction::toggled, this, &MainWindow::_showTempComp);
    connect(tool_bar_view->connect_action, &QAction::toggled, this, &MainWindow::_showTempComp);
}

DetectorConsole *MainWindow::_makeConsole()
{
    // Unlike the first console, this one gets no thread pool and a tab of its own that is not
    // shown yet; the page is added only once a detector connects.
    auto *console = new DetectorConsole(
        new ConsoleTab, nullptr, status_bar_view,
        [this](const DetectorConsole &shown) { return _askRecordingPath(shown); },
        [this](const PublishDialog::Choice &choice, const QString &note) {
            return _askBroker(choice, note);
        },
        this);
    // The tab goes with its console.
    connect(console, &QObject::destroyed, console->tab, &QObject::deleteLater);
    // The new console starts behind the current one until its tab is brought to the front.
    console->setInFront(false);
    console->pd_presenter->setPortLister(m_lister);
    // The menu's reconnect signals fire only on change, so a new console copies their current
    // values here, along with the current theme.
    console->pd_presenter->setReconnect(menu_bar_presenter->reconnectAutomatically());
    console->pd_presenter->setReconnectTimeout(menu_bar_presenter->reconnectTimeout());
    console->pd_presenter->updateTheme(m_theme);
    console->pd_presenter->readConfig();
    _wireConsole(console);
    // The console is listed only after it is wired. connectAnother removes and deletes it again if
    // its detector fails to open.
    m_all_consoles << console;
    return console;
}

void MainWindow::_wireConsole(DetectorConsole *console)
{
    PdConsolePresenter *pd = console->pd_presenter;
    // Evaluated at every signal, since m_front changes as the tabs switch.
    const auto inFront = [this, console] { return console == m_front; };
    connect(pd, &PdConsolePresenter::baseline_signal, this, [this, inFront](int baseline) {
        // The tab bar disabled when zeroing began is re-enabled whichever console reports; only
        // the front console updates the toolbar.
        main_view->tab_bar->setEnabled(true);
        if (inFront())
            tool_bar_presenter->finishZeroing(baseline);
    });
    connect(pd, &PdConsolePresenter::comm_error_signal, this,
        [this, console](const QString &message) { _commError(console, message); });
    connect(pd, &PdConsolePresenter::setting_refused_signal, this,
        [this, console, inFront](const QString &message, const QString &setting, int actual) {
            if (inFront())
                tool_bar_presenter->showDetectorSetting(setting, actual);
            main_view->showWarningDialog(message, _titleFor(console, tr("Setting Refused")));
        });
    // Errors are shown for every console, not only the one in front.
    connect(pd, &PdConsolePresenter::error_signal, this, &MainWindow::showError);
    connect(pd, &PdConsolePresenter::message_signal, status_bar_view,
        [this, inFront](const QString &message) {
            if (inFront())
                status_bar_view->showMessage(message);
        });
    connect(pd, &PdConsolePresenter::temperature_signal, status_bar_view,
        [this, inFront](double temperature) {
            if (inFront())
                status_bar_view->setTemperature(temperature);
        });
    connect(pd, &PdConsolePresenter::reconnect_wait_signal, status_bar_view,
        [this, inFront](const QString &detector, int seconds) {
            if (inFront())
                status_bar_view->showDetectorLost(detector, seconds);
        });
    connect(pd, &PdConsolePresenter::reconnect_end_signal, status_bar_view, [this, inFront] {
        if (inFront())
            status_bar_view->clearDetectorLost();
    });
    // After the console's own: its recording and publishing have ended.
    connect(pd, &PdConsolePresenter::disconnect_signal, this,
        [this, console] { _consoleDisconnected(console); });
    connect(console->recording_presenter, &RecordingPresenter::failed_signal, this,
        [this, console](const QString &message, const ErrorInfo &error) {
            main_view->showErrorDialog(
                _titleFor(console, tr("Recording Stopped")), message, error.trace());
        });
    connect(console->publishing_presenter, &PublishingPresenter::failed_signal, this,
        [this, console](const QString &message) {
            main_view->showWarningDialog(message, _titleFor(console, tr("Publishing Stopped")));
        });
    connect(console->publishing_presenter, &PublishingPresenter::keyring_failed_signal, this,
        [this](const QString &message) {
            main_view->showWarningDialog(message, tr("Password Not Remembered"));
        });
    connect(console->publishing_presenter, &PublishingPresenter::notice_signal, status_bar_view,
        [this, inFront](const QString &message) {
            if (inFront())
                status_bar_view->showMessage(message);
        });
    // changed carries the enabled state and toggled the checked state; either can change what the
    // menu mirrors.
    for (QAction *action : { console->record_action, console->publish_action }) {
        const auto mirror = [this, inFront] {
            if (inFront())
                _mirrorMenuActions();
        };
        connect(action, &QAction::changed, this, mirror);
        connect(action, &QAction::toggled, this, mirror);
    }
    connect(console, &DetectorConsole::state_changed, this, [this, console] {
        main_view->setPageLabel(console->tab, console->tabLabel(), console->name());
    });
}

// The overview keeps as many readings of each detector as the longest of their plots.
void MainWindow::_connectOverview()
{
    AllDetectorsPresenter *overview = all_detectors_presenter.get();
    setOverview(overview->view);
    connect(
        this, &MainWindow::detector_added, overview, [this, overview](DetectorConsole *console) {
            // The overview keys detectors by name, so a console without a name is not added.
            if (console->name().isEmpty())
                return;
            // The longest plot among the shown consoles sets the length: plots of 300 and 1200
            // readings give 1200.
            int length = 0;
            for (const DetectorConsole *each : consoles())
                length = std::max(length, each->pd_presenter->plot_presenter()->data_length());
            overview->setDataLength(length);
            overview->addDetector(console->name());
            // A console used again for a later detector is connected once.
            connect(console, &DetectorConsole::reading_signal, overview,
                &AllDetectorsPresenter::addReading, Qt::UniqueConnection);
        });
    connect(this, &MainWindow::detector_removed, overview, &AllDetectorsPresenter::removeDetector);
}

void MainWindow::_connectReconnecting()
{
    // Menu changes reach every console, whether its tab is shown or not.
    connect(menu_bar_presenter, &MenuBarPresenter::reconnect_signal, this, [this](bool on) {
        for (DetectorConsole *console : std::as_const(m_all_consoles))
            console->pd_presenter->setReconnect(on);
    });
    connect(menu_bar_presenter, &MenuBarPresenter::reconnect_timeout_signal, this,
        [this](std::chrono::minutes timeout) {
            for (DetectorConsole *console : std::as_const(m_all_consoles))
                console->pd_presenter->setReconnectTimeout(timeout);
        });
    // The menu's options were read before anything was wired to them.
    pd_presenter->setReconnect(menu_bar_presenter->reconnectAutomatically());
    pd_presenter->setReconnectTimeout(menu_bar_presenter->reconnectTimeout());
}

// The menu's record and publish entries stand for the detector in front.
void MainWindow::_mirrorMenuActions()
{
    const std::pair<QAction *, QAction *> pairs[] = {
        { menu_bar_view->record_action, m_front->record_action },
        { menu_bar_view->publish_action, m_front->publish_action },
    };
    for (const auto &[shown, console] : pairs) {
        // Enabled and checked are copied one way only, from the console's action to the menu's.
        shown->setEnabled(console->isEnabled());
        shown->setChecked(console->isChecked());
    }
}

void MainWindow::_showTempComp()
{
    const MainToolBar *toolbar = tool_bar_view;
    // Compensation shows as on or off only while connected; when disconnected, nullopt clears it.
    status_bar_view->setTempComp(toolbar->connect_action->isChecked()
            ? std::optional<bool>(toolbar->temp_comp_action->isChecked())
            : std::nullopt);
}

void MainWindow::_readWindowConfig()
{
    log_debug(lcWindow(), QStringLiteral("Loading configuration"));
    // QSettings with no arguments uses the application's organisation and name.
    QSettings settings;
    settings.beginGroup(GROUP);
    // An empty or unknown theme is resolved by setTheme from the platform's palette.
    m_theme = settings.value(QStringLiteral("theme")).toString();
    setTheme();
    const QVariant storedPos = settings.value(QStringLiteral("pos"));
    // A window with no stored state opens maximised, since the default is 1.
    if (settings.value(QStringLiteral("maximised"), 1).toInt() != 0) {
        // The size the window keeps where maximising has no effect (no window manager)
        // and returns to when the user restores it.
        const QRect area = availableAreaAt(boundedPoint(storedPos.toPoint()));
        QSize normal = boundedSize(settings.value(QStringLiteral("geometry")).toRect().size());
        // Without a stored size, four fifths of the area is used: a 1920 x 1040 area gives 1536 x
        // 832, centred in it.
        if (normal.isEmpty())
            normal = area.size() * 0.8;
        QRect centred({}, normal);
        centred.moveCenter(area.center());
        _placeWithin(centred, area);
        showMaximized();
    } else {
        // Without a stored position, the window's size hint is centred on the primary screen.
        const QPoint position = storedPos.isValid() ? boundedPoint(storedPos.toPoint())
                                                    : find_centred_position(*this);
        // The current geometry is the fallback size when none is stored.
        const QSize size
            = boundedSize(settings.value(QStringLiteral("geometry"), geometry()).toRect().size());
        _placeWithin({ position, size }, availableAreaAt(position));
        show();
    }
    settings.endGroup();
    // Detector and menu settings are read after the window's; the result of readMenuConfig decides
    // whether updates are checked at start.
    pd_presenter->readConfig();
    if (menu_bar_presenter->readMenuConfig())
        checkForUpdates();
    log_debug(lcWindow(), QStringLiteral("Configuration loaded"));
}

// A stored geometry from a larger or since removed screen never makes a window
// larger than the screen, nor one out of reach. The position is the frame's, the size
// the contents'; the frame counts as far as the platform knows it before showing.
void MainWindow::_placeWithin(const QRect &wanted, const QRect &area)
{
    // create gives the window its native handle, so the platform can report a frame before the
    // window is shown.
    ensurePolished();
    create();
    // The frame is zero while the platform reports none yet; then only the contents are fitted.
    const QSize frame = frameGeometry().size() - geometry().size();
    // The window cannot be smaller than its contents allow.
    const QRect framed(wanted.topLeft(), wanted.size().expandedTo(minimumSizeHint()) + frame);
    const QRect placed = fittedInto(framed, area);
    // A warning is logged only when fitting changed the rectangle.
    if (placed != framed)
        log_warning(lcWindow(),
            QStringLiteral("The stored window geometry (%1/geometry) does not fit the screen's "
                           "%2 x %3 at (%4, %5); the window takes %6 x %7 at (%8, %9)")
                .arg(QLatin1String(GROUP))
                .arg(area.width())
                .arg(area.height())
                .arg(area.x())
                .arg(area.y())
                .arg(placed.width())
                .arg(placed.height())
                .arg(placed.x())
                .arg(placed.y()));
    move(placed.topLeft());
    // The rectangle was fitted with the frame included, so the frame is taken off again to give
    // the contents' size.
    resize(placed.size() - frame);
}

void MainWindow::_writeWindowConfig()
{
    log_debug(lcWindow(), QStringLiteral("Writing configuration"));
    QSettings settings;
    settings.beginGroup(GROUP);
    // Stored as 1 or 0 to match the integer that _readWindowConfig reads back.
    settings.setValue(QStringLiteral("maximised"), isMaximized() ? 1 : 0);
    // pos is the frame's corner and geometry the contents' rectangle, matching how _placeWithin
    // uses them.
    settings.setValue(QStringLiteral("pos"), pos());
    settings.setValue(QStringLiteral("geometry"), geometry());
    settings.setValue(QStringLiteral("theme"), m_theme);
    settings.endGroup();
    menu_bar_presenter->writeMenuConfig();
    // The first console's settings are saved through pd_presenter; every other console writes its
    // own per-detector settings.
    pd_presenter->writeConfig();
    for (const DetectorConsole *console : std::as_const(m_all_consoles)) {
        if (console != first_console)
            console->writeDetectorConfig();
    }
    log_debug(lcWindow(), QStringLiteral("Configuration written"));
}

void MainWindow::toggleTheme()
{
    // setTheme always leaves m_theme as dark or light, so the toggle has a defined value to flip.
    m_theme = m_theme == DARK ? LIGHT : DARK;
    log_debug(lcWindow(), QStringLiteral("Changing UI theme to %1").arg(m_theme));
    setTheme();
}

void MainWindow::setTheme()
{
    log_debug(lcWindow(), QStringLiteral("Setting UI stylesheet to %1").arg(m_theme));
    if (m_theme == LIGHT)
        apply_light_theme(application());
    else if (m_theme == DARK)
        apply_dark_theme(application());
    else
        m_theme = Startup::prefersLightTheme(QApplication::palette()) ? LIGHT : DARK;
    log_debug(lcWindow(), QStringLiteral("Updating icon and background colours"));
    // Every console, shown or not, follows the theme, as does the overview, so icons already match
    // when tabs switch.
    menu_bar_presenter->updateTheme(m_theme);
    tool_bar_presenter->updateTheme();
    for (DetectorConsole *console : std::as_const(m_all_consoles))
        console->pd_presenter->updateTheme(m_theme);
    all_detectors_presenter->updateTheme(m_theme);
}

void MainWindow::checkForUpdates()
{
    update_check->check(m_update_url);
}

void MainWindow::showError(const ErrorInfo &error)
{
    main_view->showErrorDialog(error.kind(), error.message(), error.trace());
}

void MainWindow::connectToPd(const QString &address)
{
    // The detector as the search named it: what reconnecting follows.
    const std::optional<TavrinDeviceDetails> device = tool_bar_presenter->currentDevice();
    // Device details are passed only when the searched device sits at the typed address; a
    // hand-typed other address connects without them.
    if (!_openDetector(
            m_front, address, device && device->address() == address ? device : std::nullopt)) {
        tool_bar_presenter->connectionError();
        return;
    }
    // The console must hold the detector before the toolbar shows the baseline,
    // which writes it back to the detector.
    const DetectorSettings &settings = m_front->settings();
    // The baseline, compensation and precision that the toolbar shows are the ones just read from
    // the detector.
    tool_bar_presenter->setBaseline(settings.baseline);
    tool_bar_presenter->setTempComp(settings.temp_comp);
    tool_bar_presenter->setPrecision(settings.precision);
    _showConnected();
}

void MainWindow::connectAnother(const TavrinDeviceDetails &device)
{
    // The name joins product id and serial number: product SIPM-A1 with serial 1042 gives
    // "SIPM-A1-1042".
    const QString name = QStringLiteral("%1-%2").arg(device.product_id()).arg(device.serial_no());
    for (const DetectorConsole *console : consoles()) {
        // Only shown consoles count; a duplicate shows a warning and connects nothing.
        if (console->hasDetector() && console->name() == name) {
            main_view->showWarningDialog(
                tr("%1 is connected already, in a tab of its own.").arg(name),
                tr("Already Connected"));
            return;
        }
    }
    // The first console, left without its detector beside others, is taken again.
    const bool reuse = !first_console->hasDetector() && !main_view->hasPage(first_console->tab);
    // The reused first console keeps its wiring and settings; any other case gets a fresh console.
    DetectorConsole *console = reuse ? first_console : _makeConsole();
    // From the second detector on, every run shares one time line.
    if (!m_clock_anchor)
        m_clock_anchor = ReadingClock().now();
    // Every console, the new one included, gets the anchor before its detector opens.
    for (DetectorConsole *each : std::as_const(m_all_consoles))
        each->pd_presenter->session()->setClockAnchor(*m_clock_anchor);
    if (!_openDetector(console, device.address(), device)) {
        // A fresh console is thrown away on failure; the reused first console is kept for the next
        // attempt.
        if (!reuse) {
            m_all_consoles.removeOne(console);
            delete console;
        }
        return;
    }
    // Per-detector settings load only into new consoles; the first console's settings come through
    // pd_presenter->readConfig.
    if (!reuse)
        console->readDetectorConfig();
    main_view->addPage(console->tab, console->tabLabel());
    // Every shown tab is relabelled now that there is one more.
    for (DetectorConsole *each : consoles())
        main_view->setPageLabel(each->tab, each->tabLabel(), each->name());
    main_view->setCurrentPage(console->tab);
    _showConnected();
}

bool MainWindow::_openDetector(DetectorConsole *console, const QString &address,
    const std::optional<TavrinDeviceDetails> &device)
{
    // Each attempt builds a new SiPM for the address; on failure it goes with the last shared
    // pointer.
    const auto detector = std::make_shared<SiPM>(address);
    try {
        // The detector's baseline, compensation and precision are read first, so a failing reply
        // throws before the console is touched.
        const DetectorSettings settings { detector->baseline(), detector->temp_compensation() != 0,
            detector->precision() };
        console->connectDetector(detector, device, settings);
    } catch (const DeviceConnectionError &) {
        main_view->showWarningDialog(
            tr("Could not communicate with the photodetector, please check the connection and "
               "try again."),
            tr("Connection Error"));
        return false;
    } catch (...) {
        // A rejected or malformed reply is a fault for the error hook; the toolbar
        // must not go on showing a connection the console does not have.
        Application::reportError(ErrorInfo::fromCurrentException());
        return false;
    }
    // detector_added goes out only on success, after the console holds the detector.
    emit detector_added(console);
    return true;
}

// Each connected detector once, for the address box to offer the others.
void MainWindow::_showConnected()
{
    QStringList names;
    // Only consoles whose tabs are shown and that hold a detector are listed.
    for (const DetectorConsole *console : consoles()) {
        if (console->hasDetector())
            names << console->name();
    }
    tool_bar_presenter->setConnectedDetectors(names);
}

void MainWindow::_consoleDisconnected(DetectorConsole *console)
{
    const QString name = console->name();
    // A nameless console was never added to the overview, so there is nothing to remove.
    if (!name.isEmpty())
        emit detector_removed(name);
    // The last tab stays, as the plain window without its detector.
    if (main_view->pages().size() > 1) {
        // Extra consoles save their settings before they go; the first console's settings are
        // saved with the window's.
        if (console != first_console)
            console->writeDetectorConfig();
        main_view->removePage(console->tab);
        if (console != first_console) {
            m_all_consoles.removeOne(console);
            // deleteLater is used because this runs from the console's own signal; its tab follows
            // through the destroyed connection made in _makeConsole.
            console->deleteLater();
        }
    }
    _showConnected();
}

void MainWindow::_commError(DetectorConsole *console, const QString &message)
{
    main_view->showWarningDialog(
        message, _titleFor(console, QStringLiteral("Communication Error")));
    // The console in front leaves the failure to the toolbar; any other console is disconnected
    // directly, since the toolbar shows a different detector.
    if (console == m_front)
        tool_bar_presenter->connectionError();
    else
        console->pd_presenter->disconnectPd();
}

QString MainWindow::_titleFor(const DetectorConsole *console, const QString &title) const
{
    // With a single tab or no name the plain title is used; otherwise a title reads, for example,
    // "SIPM-A1-1042: Setting Refused".
    if (main_view->pages().size() < 2 || console->name().isEmpty())
        return title;
    return QStringLiteral("%1: %2").arg(console->name(), title);
}

void MainWindow::_pageShown(QWidget *page)
{
    for (DetectorConsole *console : std::as_const(m_all_consoles)) {
        if (console->tab == page) {
            _bringToFront(console);
            return;
        }
    }
    // The overview: no detector's plot needs drawing, the toolbar stays with the last.
    m_front->setInFront(false);
    m_front->recording_presenter->setStatusBar(status_bar_view);
    m_front->publishing_presenter->setStatusBar(status_bar_view);
}

void MainWindow::_bringToFront(DetectorConsole *console)
{
    // Picking the same console again skips this, so it is not hidden and shown again.
    if (m_front != console)
        m_front->setInFront(false);
    m_front = console;
    console->setInFront(true);
    _showConsoleState(console);
}

void MainWindow::_showConsoleState(DetectorConsole *console)
{
    PdConsolePresenter *pd = console->pd_presenter;
    // The toolbar shows the console as running when its presenter runs or its session is
    // following.
    tool_bar_presenter->showDetector(console->hasDetector(),
        pd->isRunning() || pd->session()->isFollowing(), console->settings());
    _showTempComp();
    status_bar_view->setTemperature(console->temperature());
    // Any detector-lost notice belonged to the previous front console; the next wait signal from
    // this console shows its own.
    status_bar_view->clearDetectorLost();
    _mirrorMenuActions();
}

// The detector ("SIPM-A1-1042") is waited for while it is away, and a detector that
// waits counts as one measuring.
bool MainWindow::_isBusy() const
{
    // Tasks on the first console's pool count as busy even when no console reports busy.
    if (thread_pool.activeThreadCount() > 0)
        return true;
    return std::any_of(m_all_consoles.cbegin(), m_all_consoles.cend(),
        [](const DetectorConsole *console) { return console->isBusy(); });
}

// These public entry points act on the console in front.
void MainWindow::commError(const QString &message)
{
    _commError(m_front, message);
}

// The detector stays connected: it answers, it only holds another value.
void MainWindow::settingRefused(const QString &message, const QString &setting, int actual)
{
    // The toolbar is set to the value the detector actually kept.
    tool_bar_presenter->showDetectorSetting(setting, actual);
    main_view->showWarningDialog(message, tr("Setting Refused"));
}

void MainWindow::closeWithoutQuestion()
{
    // Clearing the flag skips the question about running measurements in closeEvent.
    m_ask_before_closing = false;
    close();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Escape closes the menu's child windows instead of reaching the base handler.
    menu_bar_presenter->closeChildWindows();
    event->accept();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A detector waited for is a measurement still running.
    const bool busy = _isBusy();
    // The question is asked only when busy and when the flag is set; answering No keeps the window
    // open and writes nothing.
    if (busy && m_ask_before_closing && !_confirmClose()) {
        event->ignore();
        return;
    }
    // Settings are written before the consoles finish, so the stored state matches the window as
    // shown.
    _writeWindowConfig();
    for (DetectorConsole *console : std::as_const(m_all_consoles)) {
        // Measurements are finished only when busy; recording and publishing end for every console
        // either way.
        if (busy)
            console->finish();
        console->recording_presenter->finishRecording();
        console->publishing_presenter->finishPublishing();
    }
    menu_bar_presenter->closeChildWindows();
    event->accept();
}

bool MainWindow::_confirmClose()
{
    // No is the default button, so pressing Enter keeps the window open.
    return QMessageBox::question(this, QStringLiteral("Close?"),
               QStringLiteral("Measurement is still running, close anyway?"),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void MainWindow::openRecording(const QString &path)
{
    recording_opener->open(path);
}

void MainWindow::askToOpenRecording()
{
    DataPlotPresenter *plot = m_front->pd_presenter->plot_presenter();
    // The dialog opens in the front console's save folder, and the folder then moves to wherever
    // the chosen file lies.
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Recording"), plot->save_dir(),
        tr("Recordings (*.csv *.txt);;All files (*)"));
    // Cancelling gives an empty path and changes nothing.
    if (path.isEmpty())
        return;
    plot->setSaveDir(QFileInfo(path).absolutePath());
    openRecording(path);
}

void MainWindow::showRecording(std::shared_ptr<const ReviewedRecording> recording)
{
    // A window of its own that goes with the console.
    RecordingReviewPresenter::show(std::move(recording), this);
}

void MainWindow::refuseRecording(const QString &path, const QString &message)
{
    // Shown window-modal through open() rather than exec() and deleted when closed, so this
    // handler returns at once.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Open Recording"),
        tr("%1 could not be opened as a recording.").arg(QFileInfo(path).fileName()),
        QMessageBox::Ok, this);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString MainWindow::_askRecordingPath(const DetectorConsole &console)
{
    DataPlotPresenter *plot = console.pd_presenter->plot_presenter();
    // The suggested file name is built from the detector's name and the current time.
    const QString path = console.tab->plot_controls->showRecordDialog(plot->save_dir(),
        DataFileName::forRecording(_detectorName(console), QDateTime::currentDateTime()));
    if (!path.isEmpty())
        plot->setSaveDir(QFileInfo(path).absolutePath());
    return path;
}

// "SIPM-A1-1042" for the connected detector; the program's name without one.
QString MainWindow::_detectorName(const DetectorConsole &console) const
{
    // A console without a detector, or without a name, uses the program's name instead.
    if (!console.hasDetector() || console.name().isEmpty())
        return QApplication::applicationName();
    return console.name();
}

std::optional<PublishDialog::Choice> MainWindow::_askBroker(
    const PublishDialog::Choice &choice, const QString &note)
{
    PublishDialog dialog(this);
    dialog.setChoice(choice, note);
    // Rejecting the dialog gives nullopt, leaving the caller with no broker.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}
