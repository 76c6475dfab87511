#pragma once

#include "views/settings_views/ColourSettingsArea.h"

#include <QPushButton>
#include <QWidget>

class QKeyEvent;

// The window in which the plot colours of both themes are edited and saved.
class SettingsDialog : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);

    const QString window_title = QStringLiteral("Edit Plot Colours");
    ColourSettingsArea *const colour_view = new ColourSettingsArea(this);
    QPushButton *const restore_btn = new QPushButton(QStringLiteral("Reset"), this);
    QPushButton *const save_btn = new QPushButton(QStringLiteral("Save"), this);
    QPushButton *const close_btn = new QPushButton(QStringLiteral("Close"), this);

signals:
    // The colours were written to the store.
    void save_signal();

public slots:
    void loadSettings();
    void settingChanged();
    void saveSettings();
    void restoreClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
