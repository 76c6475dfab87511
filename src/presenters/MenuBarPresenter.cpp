/*
 * Relays the menu bar's actions as signals for the window to act on, opens the licence, about and
 * settings windows itself, and stores and restores the menu's own options in QSettings. The manual
 * opens through a URL-opening function held as a member, with a message box when no browser
 * starts. The reconnect time-out lives only in its spin box: every change is emitted as minutes,
 * and reconnectTimeout reads it back the same way. readMenuConfig restores the switches and the
 * time-out and returns the update-on-startup choice to the caller.
 */
#include "MenuBarPresenter.h"

#include "Log.h"
#include "measurement/DetectorFollower.h"
#include "util/Defaults.h"
#include "util/LoggingFunctions.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

Q_LOGGING_CATEGORY(lcMenuBarPresenter, "src.presenters.MenuBarPresenter")

namespace {

int defaultTimeoutMinutes()
{
    // The count is put into the spin box, whose value reconnectTimeout reads as minutes.
    return static_cast<int>(DetectorFollower::DEFAULT_TIMEOUT.count());
}

} // namespace

MenuBarPresenter::MenuBarPresenter(MenuBar *view, QObject *parent)
    : QObject(parent)
    , view(view)
    , m_open_url([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    // Set before the connections below, so the default emits no reconnect_timeout_signal.
    view->reconnect_timeout_box->setValue(defaultTimeoutMinutes());
    connect(view->search_action, &QAction::triggered, this, &MenuBarPresenter::search_signal);
    connect(view->exit_action, &QAction::triggered, this, &MenuBarPresenter::exit_signal);
    connect(view->record_action, &QAction::triggered, this, &MenuBarPresenter::record_signal);
    connect(view->publish_action, &QAction::triggered, this, &MenuBarPresenter::publish_signal);
    // toggled, not triggered, so the setChecked call in readMenuConfig also emits
    // reconnect_signal.
    connect(view->reconnect_action, &QAction::toggled, this, &MenuBarPresenter::reconnect_signal);
    connect(view->reconnect_timeout_box, &QSpinBox::valueChanged, this,
        [this] { emit reconnect_timeout_signal(reconnectTimeout()); });
    connect(view->colour_action, &QAction::triggered, this, &MenuBarPresenter::openSettingsDialog);
    connect(view->theme_action, &QAction::triggered, this, &MenuBarPresenter::theme_signal);
    connect(view->manual_action, &QAction::triggered, this, &MenuBarPresenter::openManual);
    connect(view->update_action, &QAction::triggered, this, &MenuBarPresenter::update_signal);
    connect(view->license_action, &QAction::triggered, this, &MenuBarPresenter::showLicense);
    connect(view->third_party_action, &QAction::triggered, this,
        &MenuBarPresenter::showThirdPartyLicense);
    connect(view->about_action, &QAction::triggered, this, &MenuBarPresenter::showAbout);
    connect(view->debug_action, &QAction::triggered, this, &MenuBarPresenter::enableDebugLogging);
    connect(
        about_view->license_button, &QPushButton::clicked, this, &MenuBarPresenter::showLicense);
    connect(about_view->third_party_button, &QPushButton::clicked, this,
        &MenuBarPresenter::showThirdPartyLicense);
}

void MenuBarPresenter::setUpdateOnStartup(bool checked)
{
    view->start_up_action->setChecked(checked);
}

int MenuBarPresenter::getUpdateOnStartup() const
{
    // Returned and stored as 1 or 0, matching the integer comparison in readMenuConfig.
    return view->start_up_action->isChecked() ? 1 : 0;
}

void MenuBarPresenter::writeMenuConfig() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(GROUP));
    settings.setValue(QLatin1String(UPDATE_ON_STARTUP_KEY), getUpdateOnStartup());
    settings.setValue(QLatin1String(RECONNECT_KEY), reconnectAutomatically() ? 1 : 0);
    settings.setValue(QLatin1String(RECONNECT_TIMEOUT_KEY), view->reconnect_timeout_box->value());
    settings.endGroup();
}

bool MenuBarPresenter::readMenuConfig()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(GROUP));
    // Missing keys read as 0, so both switches start off on a first run.
    const bool update = settings.value(QLatin1String(UPDATE_ON_STARTUP_KEY), 0).toInt() != 0;
    view->reconnect_action->setChecked(
        settings.value(QLatin1String(RECONNECT_KEY), 0).toInt() != 0);
    // A stored time-out out of range becomes the nearest the box holds; one that is no
    // number, the default.
    bool number = false;
    // A missing key also fails the conversion and falls back to the default.
    const int minutes = settings.value(QLatin1String(RECONNECT_TIMEOUT_KEY)).toInt(&number);
    view->reconnect_timeout_box->setValue(number ? minutes : defaultTimeoutMinutes());
    settings.endGroup();
    // Applied after the group closes, and also returned so that the caller can act on it.
    setUpdateOnStartup(update);
    return update;
}

bool MenuBarPresenter::reconnectAutomatically() const
{
    return view->reconnect_action->isChecked();
}

std::chrono::minutes MenuBarPresenter::reconnectTimeout() const
{
    return std::chrono::minutes(view->reconnect_timeout_box->value());
}

void MenuBarPresenter::openSettingsDialog()
{
    settings_view->loadSettings();
    settings_view->show();
}

void MenuBarPresenter::openManual()
{
    const QUrl manual(Defaults::MANUAL_PAGE);
    // The opener returns true when a browser started; only a failure reaches the log and the
    // message box.
    if (m_open_url(manual))
        return;
    log_warning(lcMenuBarPresenter(),
        QStringLiteral("No browser could be started for %1").arg(manual.toString()));
    QMessageBox box(QMessageBox::Warning, manualTitle(),
        tr("No web browser could be started to show the user manual.\n\nOpen %1 in a browser "
           "to read it.")
            .arg(manual.toString()),
        QMessageBox::Ok, view->window());
    // The address can be copied from the box.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

QString MenuBarPresenter::manualTitle()
{
    return tr("User Manual");
}

void MenuBarPresenter::showLicense()
{
    license_view->show();
}

void MenuBarPresenter::showThirdPartyLicense()
{
    third_party_view->show();
}

void MenuBarPresenter::showAbout()
{
    about_view->show();
}

void MenuBarPresenter::updateTheme(const QString &theme)
{
    view->updateTheme(theme);
    about_view->updateTheme(theme);
}

void MenuBarPresenter::enableDebugLogging(bool enable)
{
    Log::setDebug(enable);
    log_message(lcMenuBarPresenter(),
        QStringLiteral("Debug logging enabled: %1")
            .arg(enable ? QStringLiteral("True") : QStringLiteral("False")));
}

void MenuBarPresenter::closeChildWindows()
{
    // Closes all four child windows, whether or not they are open.
    license_view->close();
    third_party_view->close();
    about_view->close();
    settings_view->close();
}
