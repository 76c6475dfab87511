/*
 * Fills the File, View and Help menus with their actions, setting texts, tips, shortcuts and which
 * actions can be checked. Beyond that, the menu bar does only two things itself: it keeps the
 * record entry's wording in step with its check, and it draws the icons. Members are initialised
 * in declaration order, so the menus and actions exist before the constructor's initialiser list
 * builds the time-out spin box. Icons are drawn once in the dark forms and again each time
 * updateTheme runs.
 */
#include "MenuBar.h"

#include "DefaultIcons.h"
#include "NamedIcon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>

namespace {

constexpr GlyphName COLOUR_ICON { IconFont::MaterialDesignIcons, "palette" };
constexpr GlyphName RECORD_ICON { IconFont::MaterialDesignIcons, "record-rec" };
constexpr GlyphName PUBLISH_ICON { IconFont::MaterialDesignIcons, "access-point-network" };

// 24 × 60, so the time-out runs from one minute to one day.
constexpr int LONGEST_WAIT_MINUTES = 24 * 60;

QColor buttonTextColour()
{
    return QApplication::palette().color(QPalette::ButtonText);
}

// "Give up after [10 min]": the menu owns it through the widget action.
QSpinBox *timeoutBox(QWidgetAction *action)
{
    // The row has no parent until setDefaultWidget takes it.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    auto *box = new QSpinBox(row);
    box->setRange(1, LONGEST_WAIT_MINUTES);
    box->setSuffix(MenuBar::tr(" min"));
    auto *label = new QLabel(MenuBar::tr("Give up after"), row);
    label->setBuddy(box);
    layout->addWidget(label);
    layout->addWidget(box);
    // The stretch keeps the label and the box at the left of the menu's width.
    layout->addStretch();
    action->setDefaultWidget(row);
    return box;
}

} // namespace

MenuBar::MenuBar(QWidget *parent)
    : QMenuBar(parent)
    , reconnect_timeout_box(timeoutBox(reconnect_timeout_action))
    , icon_colour(buttonTextColour())
{
    // Right clicks are not passed on to the parent, so no context menu opens over the menu bar.
    setContextMenuPolicy(Qt::PreventContextMenu);
    buildFileMenu();
    buildViewMenu();
    buildHelpMenu();

    // The first drawing uses the dark forms of the Help icons until updateTheme replaces them.
    drawIcons(QStringLiteral("dark"));
}

void MenuBar::buildFileMenu()
{
    search_action->setStatusTip(tr("Search for connected Tavrin Photodetectors over USB."));
    open_recording_action->setStatusTip(
        tr("Open a recording read-only, with its statistics, beside the console"));
    // The shortcut is the platform's standard key for opening, as the Quit key is below.
    open_recording_action->setShortcut(QKeySequence::Open);
    record_action->setCheckable(true);
    // This gives the entry its idle text and tips before any toggle; the connection below keeps
    // them in step after that.
    showRecordingState(false);
    connect(record_action, &QAction::toggled, this, &MenuBar::showRecordingState);
    publish_action->setStatusTip(tr("Send every reading to an MQTT broker as it arrives"));
    publish_action->setToolTip(publish_action->statusTip());
    publish_action->setCheckable(true);
    reconnect_action->setStatusTip(
        tr("When the detector goes away while measuring, wait for it and measure on"));
    reconnect_action->setCheckable(true);
    reconnect_timeout_action->setText(tr("Reconnect Time-out"));
    reconnect_timeout_action->setStatusTip(tr("How long to wait for a detector that went away"));
    exit_action->setStatusTip(tr("Exit application"));
    exit_action->setShortcut(QKeySequence::Quit);

    file_menu->addAction(search_action);
    file_menu->addAction(open_recording_action);
    file_menu->addAction(record_action);
    file_menu->addAction(publish_action);
    file_menu->addAction(reconnect_action);
    // The time-out row comes straight after the reconnect entry it belongs to.
    file_menu->addAction(reconnect_timeout_action);
    file_menu->addSeparator();
    file_menu->addAction(exit_action);
}

void MenuBar::buildViewMenu()
{
    theme_action->setStatusTip(tr("Toggle between light and dark theme"));
    colour_action->setStatusTip(tr("Edit Plot Colours"));

    view_menu->addAction(theme_action);
    view_menu->addSeparator();
    view_menu->addAction(colour_action);
}

void MenuBar::buildHelpMenu()
{
    manual_action->setStatusTip(tr("Open a browser to view the user manual"));
    update_action->setStatusTip(QStringLiteral("Check for updates to the software"));
    start_up_action->setStatusTip(
        tr("Set the software to automatically check for updates on startup"));
    start_up_action->setCheckable(true);
    debug_action->setStatusTip(tr("Toggle debug logging for the application"));
    debug_action->setCheckable(true);
    license_action->setStatusTip(tr("View the software license"));
    third_party_action->setStatusTip(tr("View third party software licenses"));
    about_action->setStatusTip(tr("View software information"));

    help_menu->addAction(manual_action);
    help_menu->addSeparator();
    help_menu->addAction(update_action);
    help_menu->addAction(start_up_action);
    help_menu->addSeparator();
    help_menu->addAction(debug_action);
    help_menu->addSeparator();
    help_menu->addAction(license_action);
    help_menu->addAction(third_party_action);
    help_menu->addAction(about_action);
}

void MenuBar::showRecordingState(bool recording)
{
    // Each text says what choosing the entry would do: "&Record to File…" while idle, "Stop
    // &Recording" while recording.
    record_action->setText(recording ? tr("Stop &Recording") : tr("&Record to File…"));
    record_action->setStatusTip(recording ? tr("Stop writing the readings to the file")
                                          : tr("Write every reading to a file as it arrives"));
    // This is set after the status tip, because it copies it.
    record_action->setToolTip(record_action->statusTip());
}

void MenuBar::updateTheme(const QString &theme)
{
    // The colour is read before drawing, so the icons take the new palette's ButtonText colour.
    icon_colour = buttonTextColour();
    drawIcons(theme);
}

void MenuBar::drawIcons(const QString &theme)
{
    using namespace default_icons;
    // Looked up first: an unknown theme name throws before any icon changes.
    const GlyphName manual = MANUAL_ICON.forTheme(theme);
    const GlyphName license = LICENSE_ICON.forTheme(theme);
    const GlyphName thirdParty = THIRD_PARTY_ICON.forTheme(theme);
    const GlyphName about = ABOUT_ICON.forTheme(theme);

    // These glyphs are the same for both themes. Only the four Help icons looked up above depend
    // on the theme.
    search_action->setIcon(NamedIcon::icon(SEARCH_ICON, icon_colour));
    record_action->setIcon(NamedIcon::icon(RECORD_ICON, icon_colour));
    publish_action->setIcon(NamedIcon::icon(PUBLISH_ICON, icon_colour));
    exit_action->setIcon(NamedIcon::icon(EXIT_ICON, icon_colour));
    theme_action->setIcon(NamedIcon::icon(THEME_ICON, icon_colour));
    colour_action->setIcon(NamedIcon::icon(COLOUR_ICON, icon_colour));
    update_action->setIcon(NamedIcon::icon(SOFTWARE_UPDATE_ICON, icon_colour));
    manual_action->setIcon(NamedIcon::icon(manual, icon_colour));
    license_action->setIcon(NamedIcon::icon(license, icon_colour));
    third_party_action->setIcon(NamedIcon::icon(thirdParty, icon_colour));
    about_action->setIcon(NamedIcon::icon(about, icon_colour));
}
