#pragma once

#include "ErrorInfo.h"
#include "SerialPortEntry.h"
#include "TavrinDeviceDetails.h"
#include "measurement/Reading.h"
#include "util/Defaults.h"
#include "views/PublishDialog.h"

#include <QMainWindow>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

class AllDetectorsPresenter;
class CentralWidget;
class CountingStatisticsPresenter;
class DetectorConsole;
class MainToolBar;
class MarkerPresenter;
class MenuBar;
class MenuBarPresenter;
class PdConsolePresenter;
class PublishingPresenter;
class QAction;
struct ReviewedRecording;
class RecordingOpener;
class RecordingPresenter;
class StatisticsPresenter;
class StatusBar;
class ToolBarPresenter;
class UpdateCheck;

// The console's one main window: it builds the views and presenters, wires them,
// restores and saves its state and theme, connects to the chosen photodetector,
// reports what the console presenter passes up, and closes safely while a task runs.
//
// Further detectors connect beside the first, each a console of its own in a tab; the
// toolbar, the menus and the status bar act on and show the detector whose tab is in
// front. The members below that name one detector's presenters are the first
// console's, the one the window starts with.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr const char *GROUP = "src.MainWindow";

    // Ports are listed through lister; searching for photodetectors starts at once.
    // The update check asks update_url.
    explicit MainWindow(PortLister lister, QUrl update_url = QUrl(Defaults::REMOTE_UPDATE_URL),
        QWidget *parent = nullptr);
    ~MainWindow() override;

    // Declared in the order they are made.
    QThreadPool thread_pool;
    CentralWidget *const main_view;
    MenuBar *const menu_bar_view;
    MenuBarPresenter *const menu_bar_presenter;
    MainToolBar *const tool_bar_view;
    ToolBarPresenter *const tool_bar_presenter;
    StatusBar *const status_bar_view;
    DetectorConsole *const first_console;
    PdConsolePresenter *const pd_presenter;
    UpdateCheck *const update_check;
    RecordingPresenter *const recording_presenter;
    PublishingPresenter *const publishing_presenter;
    MarkerPresenter *const marker_presenter;
    StatisticsPresenter *const statistics_presenter;
    CountingStatisticsPresenter *const counting_presenter;
    RecordingOpener *const recording_opener;
    QAction *const connect_another_action;
    // Every detector on one plot: the page after the detectors' tabs.
    const std::unique_ptr<AllDetectorsPresenter> all_detectors_presenter;

    QString theme() const { return m_theme; }
    // The consoles with a tab, in the order of their tabs.
    QList<DetectorConsole *> consoles() const;
    // The console the toolbar and the menus act on.
    DetectorConsole *frontConsole() const { return m_front; }
    // A page showing every detector together, offered from the second detector on.
    void setOverview(QWidget *overview);

public slots:
    void toggleTheme();
    void setTheme();
    void checkForUpdates();
    void showError(const ErrorInfo &error);
    void connectToPd(const QString &address);
    // Connects the detector in a tab of its own beside those connected; one already
    // connected is refused with a message.
    void connectAnother(const TavrinDeviceDetails &device);
    void commError(const QString &message);
    void settingRefused(const QString &message, const QString &setting, int actual);
    // Closes as the close button does, without asking: for a session that ends.
    void closeWithoutQuestion();
    // Reads a recording and shows it in a review window of its own; a file that is no
    // recording is refused with a message.
    void openRecording(const QString &path);
    void askToOpenRecording();

signals:
    // A detector's console is connected; its readings come with its name.
    void detector_added(DetectorConsole *console);
    // The detector ("SIPM-A1-1042") is disconnected and its tab is gone.
    void detector_removed(const QString &name);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void initUI();
    void showRecording(std::shared_ptr<const ReviewedRecording> recording);
    void refuseRecording(const QString &path, const QString &message);
    void _connectSignals();
    void _connectToolBar();
    void _connectMenus();
    void _connectReconnecting();
    void _connectOverview();
    DetectorConsole *_makeConsole();
    // What only the window does for a console: dialogs, the status bar, its tab.
    void _wireConsole(DetectorConsole *console);
    bool _openDetector(DetectorConsole *console, const QString &address,
        const std::optional<TavrinDeviceDetails> &device);
    void _consoleDisconnected(DetectorConsole *console);
    void _commError(DetectorConsole *console, const QString &message);
    void _pageShown(QWidget *page);
    void _bringToFront(DetectorConsole *console);
    void _showConsoleState(DetectorConsole *console);
    void _mirrorMenuActions();
    void _showConnected();
    // The message's title names the detector once there are several.
    QString _titleFor(const DetectorConsole *console, const QString &title) const;
    bool _isBusy() const;
    // The status bar says whether the connected detector compensates temperature.
    void _showTempComp();
    void _readWindowConfig();
    void _placeWithin(const QRect &wanted, const QRect &area);
    void _writeWindowConfig();
    bool _confirmClose();
    // The file to record to, proposed as the detector's name and the time in the
    // folder of the last save.
    QString _askRecordingPath(const DetectorConsole &console);
    QString _detectorName(const DetectorConsole &console) const;
    std::optional<PublishDialog::Choice> _askBroker(
        const PublishDialog::Choice &choice, const QString &note);

    const QUrl m_update_url;
    // Where every console searches for its detector when it goes away.
    const PortLister m_lister;
    QString m_theme = QStringLiteral("dark");
    bool m_ask_before_closing = true;
    // Every console made, the first included, also while it has no tab.
    QList<DetectorConsole *> m_all_consoles;
    DetectorConsole *m_front = nullptr;
    // One time line for every detector's readings once there are several.
    std::optional<Stamp> m_clock_anchor;
};
