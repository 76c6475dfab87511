#pragma once

#include "views/AboutDialog.h"
#include "views/LicenseDialog.h"
#include "views/MenuBar.h"
#include "views/SettingsDialog.h"

#include <QObject>

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

// Drives the menu bar: owns the about, licence and plot-colour windows, passes the
// search, exit, update and theme requests on as signals, keeps the update-on-start
// option and switches debug logging.
class MenuBarPresenter : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *GROUP = "src.presenters.MenuBarPresenter";
    static constexpr const char *UPDATE_ON_STARTUP_KEY = "update_on_startup";
    static constexpr const char *RECONNECT_KEY = "reconnect_automatically";
    static constexpr const char *RECONNECT_TIMEOUT_KEY = "reconnect_timeout_min";

    // Opens an address in the desktop's browser; false when none could be started.
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit MenuBarPresenter(MenuBar *view, QObject *parent = nullptr);

    MenuBar *const view;
    // Top-level windows without a parent, built once and reused.
    const std::unique_ptr<LicenseDialog> license_view = std::make_unique<LicenseDialog>(false);
    const std::unique_ptr<LicenseDialog> third_party_view = std::make_unique<LicenseDialog>(true);
    const std::unique_ptr<AboutDialog> about_view = std::make_unique<AboutDialog>();
    const std::unique_ptr<SettingsDialog> settings_view = std::make_unique<SettingsDialog>();

    void setUpdateOnStartup(bool checked);
    // 1 when the option is checked, 0 when not.
    int getUpdateOnStartup() const;
    void writeMenuConfig() const;
    // Sets the options from the store and returns whether to check for updates.
    bool readMenuConfig();
    bool reconnectAutomatically() const;
    std::chrono::minutes reconnectTimeout() const;
    // Replaces the desktop's own way of opening addresses.
    void setUrlOpener(UrlOpener opener) { m_open_url = std::move(opener); }
    static QString manualTitle();

signals:
    void search_signal();
    void exit_signal();
    void update_signal();
    void theme_signal();
    // The record entry was switched on or off.
    void record_signal(bool on);
    // The publish entry was switched on or off.
    void publish_signal(bool on);
    void reconnect_signal(bool on);
    void reconnect_timeout_signal(std::chrono::minutes timeout);

public slots:
    void openSettingsDialog();
    void openManual();
    void showLicense();
    void showThirdPartyLicense();
    void showAbout();
    void updateTheme(const QString &theme);
    void enableDebugLogging(bool enable);
    void closeChildWindows();

private:
    UrlOpener m_open_url;
};
