#pragma once

#include <QAction>
#include <QColor>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QWidgetAction>

// The File, View and Help menus of the main window.
class MenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit MenuBar(QWidget *parent = nullptr);

    QMenu *const file_menu = addMenu(tr("&File"));
    QMenu *const view_menu = addMenu(tr("&View"));
    QMenu *const help_menu = addMenu(tr("&Help"));

    QAction *const search_action = new QAction(tr("&Search for Tavrin Photodetectors"), this);
    QAction *const open_recording_action = new QAction(tr("&Open Recording…"), this);
    QAction *const record_action = new QAction(tr("&Record to File…"), this);
    QAction *const reconnect_action = new QAction(tr("Reconnect &Automatically"), this);
    // How long a lost detector is waited for, in minutes; beside the entry above.
    QWidgetAction *const reconnect_timeout_action = new QWidgetAction(this);
    QSpinBox *const reconnect_timeout_box;
    QAction *const publish_action = new QAction(tr("&Publish to MQTT Broker…"), this);
    QAction *const exit_action = new QAction(tr("E&xit"), this);
    QAction *const theme_action = new QAction(tr("Toggle Theme"), this);
    QAction *const colour_action = new QAction(tr("Edit Plot Colours"), this);
    QAction *const manual_action = new QAction(tr("&User Manual"), this);
    QAction *const update_action = new QAction(tr("Check for Updates"), this);
    QAction *const start_up_action = new QAction(tr("Check for Updates on Startup"), this);
    QAction *const debug_action = new QAction(tr("Enable Debug Logging"), this);
    QAction *const license_action = new QAction(tr("&View License"), this);
    QAction *const third_party_action = new QAction(tr("View &Third Party Licenses"), this);
    QAction *const about_action = new QAction(tr("&About"), this);

    // The palette's ButtonText colour when the icons were last drawn.
    QColor icon_colour;

public slots:
    // Redraws every icon in the palette's ButtonText colour, the Help menu's in the
    // form for theme "dark" (filled) or "light" (outline).
    void updateTheme(const QString &theme);

private slots:
    // While recording, the entry says that choosing it stops the recording.
    void showRecordingState(bool recording);

private:
    void buildFileMenu();
    void buildViewMenu();
    void buildHelpMenu();
    void drawIcons(const QString &theme);
};
