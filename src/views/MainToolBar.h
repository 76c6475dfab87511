#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QToolBar>

class BoundedSpinBox;
class QAction;
class QComboBox;
class QLabel;

// The instrument's control strip: device search and list, connect, precision,
// baseline, automatic zeroing, temperature compensation and run. It holds no logic;
// its presenter reaches the controls by these names.
class MainToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit MainToolBar(QWidget *parent = nullptr);

    QAction *search_action = nullptr;
    QComboBox *address_box = nullptr;
    QAction *connect_action = nullptr;
    QLabel *precision_label = nullptr;
    QComboBox *precision_box = nullptr;
    QLabel *baseline_label = nullptr;
    BoundedSpinBox *baseline_spinbox = nullptr;
    QAction *auto_baseline_action = nullptr;
    QAction *temp_comp_action = nullptr;
    QAction *run_action = nullptr;

    // Glyph for each checked state of the toggling actions.
    const QMap<bool, QString> connect_icon { { false, QStringLiteral("power-plug") },
        { true, QStringLiteral("power-plug-off") } };
    const QMap<bool, QString> temp_comp_icon { { false, QStringLiteral("thermometer") },
        { true, QStringLiteral("thermometer-off") } };
    const QMap<bool, QString> run_icon { { false, QStringLiteral("play") },
        { true, QStringLiteral("stop") } };

    QColor icon_colour = QGuiApplication::palette().color(QPalette::ButtonText);

public slots:
    // Device controls on and search off when connected; the reverse otherwise.
    // Leaves connect_action alone.
    void pdConnected(bool connected);
    // False disables every control; true gives the connected arrangement. The
    // toolbar widget itself stays enabled.
    void setEnabled(bool enabled);
    void connectTriggered(bool checked);
    void tempCompTriggered(bool checked);
    void runTriggered(bool checked);
    // Redraws every icon in the palette's current ButtonText colour.
    void updateTheme();

private:
    void _addSearchControls();
    void _addPrecisionControls();
    void _addBaselineControls();
    void _addTempCompAction();
    void _addRunAction();
    QIcon _iconFor(const QMap<bool, QString> &icons, bool checked) const;
};
