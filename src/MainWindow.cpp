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
#include "measurement/RecordingEvent.h"
#include "presenters/CountingStatisticsPresenter.h"
#include "presenters/DataPlotPresenter.h"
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

#include <algorithm>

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
    const QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// A stored point or size as large as an int holds would overflow the rectangles made
// from it; no screen or window comes near Qt's largest widget size.
QPoint boundedPoint(const QPoint &point)
{
    return { std::clamp(point.x(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
        std::clamp(point.y(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) };
}

QSize boundedSize(const QSize &size)
{
    return size.boundedTo({ QWIDGETSIZE_MAX, QWIDGETSIZE_MAX });
}

// The rectangle shrunk and moved no more than it takes to lie within the area.
QRect fittedInto(const QRect &wanted, const QRect &area)
{
    if (area.isEmpty())
        return wanted;
    const QSize size = wanted.size().boundedTo(area.size());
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
    , pd_presenter(new PdConsolePresenter(main_view->console_tab, &thread_pool, this))
    , update_check(new UpdateCheck(status_bar_view, this))
    , recording_presenter(new RecordingPresenter(
          menu_bar_view->record_action, status_bar_view, [this] { return _askRecordingPath(); },
          this))
    , publishing_presenter(new PublishingPresenter(
          menu_bar_view->publish_action, status_bar_view,
          [this](const PublishDialog::Choice &choice, const QString &note) {
              return _askBroker(choice, note);
          },
          this))
    , marker_presenter(new MarkerPresenter(main_view->console_tab->data_plot,
          main_view->console_tab->marker_list, pd_presenter->plot_presenter(), this))
    , statistics_presenter(new StatisticsPresenter(main_view->console_tab->data_plot,
          main_view->console_tab->statistics_panel, pd_presenter->plot_presenter(), this))
    , counting_presenter(new CountingStatisticsPresenter(statistics_presenter,
          main_view->console_tab->statistics_panel, pd_presenter->plot_presenter(), this))
    , recording_opener(new RecordingOpener(this, this))
    , m_update_url(std::move(update_url))
{
    pd_presenter->setPortLister(std::move(lister));
    initUI();
    _connectSignals();
    tool_bar_presenter->findDevices();
}

// Tasks still on the pool hold the detector and report to the presenters: they
// end before anything they report to goes.
MainWindow::~MainWindow()
{
    pd_presenter->stopMeasurement();
    thread_pool.waitForDone();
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
    _readWindowConfig();
}

void MainWindow::_connectSignals()
{
    connect(menu_bar_view->open_recording_action, &QAction::triggered, this,
        &MainWindow::askToOpenRecording);
    connect(recording_opener, &RecordingOpener::opened, this, &MainWindow::showRecording);
    connect(recording_opener, &RecordingOpener::failed, this, &MainWindow::refuseRecording);
    connect(
        menu_bar_presenter, &MenuBarPresenter::exit_signal, qApp, &QApplication::closeAllWindows);
    connect(menu_bar_presenter, &MenuBarPresenter::search_signal, tool_bar_presenter,
        &ToolBarPresenter::findDevices);
    connect(menu_bar_presenter, &MenuBarPresenter::theme_signal, this, &MainWindow::toggleTheme);
    connect(
        menu_bar_presenter, &MenuBarPresenter::update_signal, this, &MainWindow::checkForUpdates);
    connect(tool_bar_presenter, &ToolBarPresenter::baseline_signal, pd_presenter,
        &PdConsolePresenter::setBaseline);
    connect(tool_bar_presenter, &ToolBarPresenter::connect_signal, this, &MainWindow::connectToPd);
    connect(tool_bar_presenter, &ToolBarPresenter::disconnect_signal, pd_presenter,
        &PdConsolePresenter::disconnectPd);
    connect(tool_bar_presenter, &ToolBarPresenter::precision_signal, pd_presenter,
        &PdConsolePresenter::setPrecision);
    connect(tool_bar_presenter, &ToolBarPresenter::run_signal, pd_presenter,
        &PdConsolePresenter::runClicked);
    connect(tool_bar_presenter, &ToolBarPresenter::temp_comp_signal, pd_presenter,
        &PdConsolePresenter::setTempComp);
    connect(tool_bar_presenter, &ToolBarPresenter::zero_signal, pd_presenter,
        &PdConsolePresenter::autoZero);
    connect(pd_presenter, &PdConsolePresenter::baseline_signal, tool_bar_presenter,
        &ToolBarPresenter::finishZeroing);
    connect(pd_presenter, &PdConsolePresenter::comm_error_signal, this, &MainWindow::commError);
    connect(pd_presenter, &PdConsolePresenter::setting_refused_signal, this,
        &MainWindow::settingRefused);
    connect(pd_presenter, &PdConsolePresenter::error_signal, this, &MainWindow::showError);
    connect(pd_presenter, &PdConsolePresenter::message_signal, status_bar_view,
        [this](const QString &message) { status_bar_view->showMessage(message); });
    connect(pd_presenter, &PdConsolePresenter::temperature_signal, status_bar_view,
        &StatusBar::setTemperature);
    connect(menu_bar_presenter, &MenuBarPresenter::record_signal, recording_presenter,
        &RecordingPresenter::toggleRecording);
    connect(pd_presenter, &PdConsolePresenter::disconnect_signal, recording_presenter,
        &RecordingPresenter::finishRecording);
    connect(recording_presenter, &RecordingPresenter::failed_signal, this,
        [this](const QString &message, const ErrorInfo &error) {
            main_view->showErrorDialog(tr("Recording Stopped"), message, error.trace());
        });
    connect(menu_bar_presenter, &MenuBarPresenter::publish_signal, publishing_presenter,
        &PublishingPresenter::togglePublishing);
    connect(pd_presenter, &PdConsolePresenter::disconnect_signal, publishing_presenter,
        &PublishingPresenter::detectorGone);
    connect(publishing_presenter, &PublishingPresenter::failed_signal, this,
        [this](const QString &message) {
            main_view->showWarningDialog(message, tr("Publishing Stopped"));
        });
    connect(publishing_presenter, &PublishingPresenter::keyring_failed_signal, this,
        [this](const QString &message) {
            main_view->showWarningDialog(message, tr("Password Not Remembered"));
        });
    connect(publishing_presenter, &PublishingPresenter::notice_signal, status_bar_view,
        [this](const QString &message) { status_bar_view->showMessage(message); });
    // A marker's row stands where its text was kept, among the readings of that moment,
    // and tells when it was set.
    connect(marker_presenter, &MarkerPresenter::marker_signal, pd_presenter,
        [this](int number, const QString &text, MarkerPresenter::SteadyTime set_at) {
            pd_presenter->addEvent(RecordingEvent::marker(number, text,
                std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - set_at)));
        });
    connect(statistics_presenter, &StatisticsPresenter::zero_to_signal, pd_presenter,
        &PdConsolePresenter::zeroTo);
    // Readings and events reach the recording and the broker as outputs of the session,
    // on the measurement's thread.
    recording_presenter->setSession(pd_presenter->session());
    publishing_presenter->setSession(pd_presenter->session());
    recording_presenter->setStartRows(
        [this] {
            return pd_presenter->session()->settingsEvents()
                << RecordingEvent::zeroOffset(pd_presenter->session()->zeroOffset());
        },
        [this] { return pd_presenter->session()->now(); });
    connect(tool_bar_view->temp_comp_action, &QAction::toggled, this, &MainWindow::_showTempComp);
    connect(tool_bar_view->connect_action, &QAction::toggled, this, &MainWindow::_showTempComp);
    _connectReconnecting();
    // Saved plot colours show at once.
    connect(menu_bar_presenter->settings_view.get(), &SettingsDialog::save_signal,
        pd_presenter->plot_presenter(), &DataPlotPresenter::setNewColours);
}

void MainWindow::_connectReconnecting()
{
    connect(menu_bar_presenter, &MenuBarPresenter::reconnect_signal, pd_presenter,
        &PdConsolePresenter::setReconnect);
    connect(menu_bar_presenter, &MenuBarPresenter::reconnect_timeout_signal, pd_presenter,
        &PdConsolePresenter::setReconnectTimeout);
    connect(pd_presenter, &PdConsolePresenter::reconnect_wait_signal, status_bar_view,
        &StatusBar::showDetectorLost);
    connect(pd_presenter, &PdConsolePresenter::reconnect_end_signal, status_bar_view,
        &StatusBar::clearDetectorLost);
    connect(pd_presenter, &PdConsolePresenter::detector_back_signal, marker_presenter,
        &MarkerPresenter::addGap);
    // The menu's options were read before anything was wired to them.
    pd_presenter->setReconnect(menu_bar_presenter->reconnectAutomatically());
    pd_presenter->setReconnectTimeout(menu_bar_presenter->reconnectTimeout());
}

void MainWindow::_showTempComp()
{
    const MainToolBar *toolbar = tool_bar_view;
    status_bar_view->setTempComp(toolbar->connect_action->isChecked()
            ? std::optional<bool>(toolbar->temp_comp_action->isChecked())
            : std::nullopt);
}

void MainWindow::_readWindowConfig()
{
    log_debug(lcWindow(), QStringLiteral("Loading configuration"));
    QSettings settings;
    settings.beginGroup(GROUP);
    m_theme = settings.value(QStringLiteral("theme")).toString();
    setTheme();
    const QVariant storedPos = settings.value(QStringLiteral("pos"));
    if (settings.value(QStringLiteral("maximised"), 1).toInt() != 0) {
        // The size the window keeps where maximising has no effect (no window manager)
        // and returns to when the user restores it.
        const QRect area = availableAreaAt(boundedPoint(storedPos.toPoint()));
        QSize normal = boundedSize(settings.value(QStringLiteral("geometry")).toRect().size());
        if (normal.isEmpty())
            normal = area.size() * 0.8;
        QRect centred({}, normal);
        centred.moveCenter(area.center());
        _placeWithin(centred, area);
        showMaximized();
    } else {
        const QPoint position = storedPos.isValid() ? boundedPoint(storedPos.toPoint())
                                                    : find_centred_position(*this);
        const QSize size
            = boundedSize(settings.value(QStringLiteral("geometry"), geometry()).toRect().size());
        _placeWithin({ position, size }, availableAreaAt(position));
        show();
    }
    settings.endGroup();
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
    ensurePolished();
    create();
    const QSize frame = frameGeometry().size() - geometry().size();
    // The window cannot be smaller than its contents allow.
    const QRect framed(wanted.topLeft(), wanted.size().expandedTo(minimumSizeHint()) + frame);
    const QRect placed = fittedInto(framed, area);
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
    resize(placed.size() - frame);
}

void MainWindow::_writeWindowConfig()
{
    log_debug(lcWindow(), QStringLiteral("Writing configuration"));
    QSettings settings;
    settings.beginGroup(GROUP);
    settings.setValue(QStringLiteral("maximised"), isMaximized() ? 1 : 0);
    settings.setValue(QStringLiteral("pos"), pos());
    settings.setValue(QStringLiteral("geometry"), geometry());
    settings.setValue(QStringLiteral("theme"), m_theme);
    settings.endGroup();
    menu_bar_presenter->writeMenuConfig();
    pd_presenter->writeConfig();
    log_debug(lcWindow(), QStringLiteral("Configuration written"));
}

void MainWindow::toggleTheme()
{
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
    menu_bar_presenter->updateTheme(m_theme);
    tool_bar_presenter->updateTheme();
    pd_presenter->updateTheme(m_theme);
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
    const auto detector = std::make_shared<SiPM>(address);
    try {
        const int baseline = detector->baseline();
        const bool temp_comp = detector->temp_compensation() != 0;
        const int precision = detector->precision();
        // The console must hold the detector before the toolbar shows the baseline,
        // which writes it back to the detector.
        // The detector as the search named it: what reconnecting follows.
        const std::optional<TavrinDeviceDetails> device = tool_bar_presenter->currentDevice();
        if (device && device->address() == address)
            pd_presenter->connectPd(detector, *device, { baseline, temp_comp, precision });
        else
            pd_presenter->connectPd(detector);
        // Held already; the readings carry it from here.
        pd_presenter->session()->setBaseline(baseline);
        if (device) {
            const std::optional<Version> firmware = device->firmware();
            publishing_presenter->setDevice({ device->product_id(), device->serial_no(),
                firmware ? firmware->toString() : QString() });
        }
        tool_bar_presenter->setBaseline(baseline);
        tool_bar_presenter->setTempComp(temp_comp);
        tool_bar_presenter->setPrecision(precision);
    } catch (const DeviceConnectionError &) {
        main_view->showWarningDialog(
            tr("Could not communicate with the photodetector, please check the connection and "
               "try again."),
            tr("Connection Error"));
        tool_bar_presenter->connectionError();
    } catch (...) {
        // A rejected or malformed reply is a fault for the error hook; the toolbar
        // must not go on showing a connection the console does not have.
        Application::reportError(ErrorInfo::fromCurrentException());
        tool_bar_presenter->connectionError();
    }
}

void MainWindow::commError(const QString &message)
{
    main_view->showWarningDialog(message, QStringLiteral("Communication Error"));
    tool_bar_presenter->connectionError();
}

// The detector stays connected: it answers, it only holds another value.
void MainWindow::settingRefused(const QString &message, const QString &setting, int actual)
{
    tool_bar_presenter->showDetectorSetting(setting, actual);
    main_view->showWarningDialog(message, tr("Setting Refused"));
}

void MainWindow::closeWithoutQuestion()
{
    m_ask_before_closing = false;
    close();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    menu_bar_presenter->closeChildWindows();
    event->accept();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A detector waited for is a measurement still running.
    const bool busy = thread_pool.activeThreadCount() > 0 || pd_presenter->isReconnecting();
    if (busy && m_ask_before_closing && !_confirmClose()) {
        event->ignore();
        return;
    }
    _writeWindowConfig();
    if (busy) {
        pd_presenter->stopMeasurement();
        thread_pool.waitForDone();
        // The last readings of the task are still on their way to the recording.
        QCoreApplication::sendPostedEvents(pd_presenter);
    }
    recording_presenter->finishRecording();
    publishing_presenter->finishPublishing();
    menu_bar_presenter->closeChildWindows();
    event->accept();
}

bool MainWindow::_confirmClose()
{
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
    DataPlotPresenter *plot = pd_presenter->plot_presenter();
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Recording"), plot->save_dir(),
        tr("Recordings (*.csv *.txt);;All files (*)"));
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
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Open Recording"),
        tr("%1 could not be opened as a recording.").arg(QFileInfo(path).fileName()),
        QMessageBox::Ok, this);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString MainWindow::_askRecordingPath()
{
    DataPlotPresenter *plot = pd_presenter->plot_presenter();
    const QString path = main_view->console_tab->plot_controls->showRecordDialog(plot->save_dir(),
        DataFileName::forRecording(_detectorName(), QDateTime::currentDateTime()));
    if (!path.isEmpty())
        plot->setSaveDir(QFileInfo(path).absolutePath());
    return path;
}

// "SIPM-A1-1042" for the connected detector; the program's name without one.
QString MainWindow::_detectorName() const
{
    const std::optional<TavrinDeviceDetails> device = tool_bar_presenter->currentDevice();
    if (!pd_presenter->hasDetector() || !device)
        return QApplication::applicationName();
    return QStringLiteral("%1-%2").arg(device->product_id()).arg(device->serial_no());
}

std::optional<PublishDialog::Choice> MainWindow::_askBroker(
    const PublishDialog::Choice &choice, const QString &note)
{
    PublishDialog dialog(this);
    dialog.setChoice(choice, note);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}
