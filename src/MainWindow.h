#pragma once

#include "ErrorInfo.h"
#include "SerialPortEntry.h"
#include "util/Defaults.h"
#include "views/PublishDialog.h"

#include <QMainWindow>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

class CentralWidget;
class CountingStatisticsPresenter;
class MainToolBar;
class MarkerPresenter;
class MenuBar;
class MenuBarPresenter;
class PdConsolePresenter;
class PublishingPresenter;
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
    PdConsolePresenter *const pd_presenter;
    UpdateCheck *const update_check;
    RecordingPresenter *const recording_presenter;
    PublishingPresenter *const publishing_presenter;
    MarkerPresenter *const marker_presenter;
    StatisticsPresenter *const statistics_presenter;
    CountingStatisticsPresenter *const counting_presenter;
    RecordingOpener *const recording_opener;

    QString theme() const { return m_theme; }

public slots:
    void toggleTheme();
    void setTheme();
    void checkForUpdates();
    void showError(const ErrorInfo &error);
    void connectToPd(const QString &address);
    void commError(const QString &message);
    void settingRefused(const QString &message, const QString &setting, int actual);
    // Closes as the close button does, without asking: for a session that ends.
    void closeWithoutQuestion();
    // Reads a recording and shows it in a review window of its own; a file that is no
    // recording is refused with a message.
    void openRecording(const QString &path);
    void askToOpenRecording();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void initUI();
    void showRecording(std::shared_ptr<const ReviewedRecording> recording);
    void refuseRecording(const QString &path, const QString &message);
    void _connectSignals();
    void _connectReconnecting();
    // The status bar says whether the connected detector compensates temperature.
    void _showTempComp();
    void _readWindowConfig();
    void _placeWithin(const QRect &wanted, const QRect &area);
    void _writeWindowConfig();
    bool _confirmClose();
    // The file to record to, proposed as the detector's name and the time in the
    // folder of the last save.
    QString _askRecordingPath();
    QString _detectorName() const;
    std::optional<PublishDialog::Choice> _askBroker(
        const PublishDialog::Choice &choice, const QString &note);

    const QUrl m_update_url;
    QString m_theme = QStringLiteral("dark");
    bool m_ask_before_closing = true;
};
