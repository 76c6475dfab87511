/*
 * Edits plot colours in a plain window that marks unsaved edits with a leading "*" in its title.
 * Edits made in the colour area set the mark. Saving writes the colours only when the area reports
 * a change, then emits save_signal. Both saving and loading clear the mark. Reset asks before
 * restoring the defaults, and Escape closes the window.
 */
#include "SettingsDialog.h"

#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>

SettingsDialog::SettingsDialog(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Edit Plot Colours"));
    setWindowIcon(QIcon(QStringLiteral(":/tavrin-icon")));
    setMinimumSize(300, 250);

    auto *buttons = new QGridLayout;
    buttons->addWidget(save_btn, 0, 0);
    buttons->addWidget(close_btn, 0, 1);

    auto *layout = new QGridLayout(this);
    layout->addWidget(colour_view, 1, 1);
    layout->addWidget(restore_btn, 2, 1, Qt::AlignLeft);
    // The button row shares cell (2, 1) with the Reset button; the right and left alignments keep
    // them apart.
    layout->addLayout(buttons, 2, 1, Qt::AlignRight);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);

    connect(restore_btn, &QPushButton::clicked, this, &SettingsDialog::restoreClicked);
    connect(save_btn, &QPushButton::clicked, this, &SettingsDialog::saveSettings);
    connect(close_btn, &QPushButton::clicked, this, &QWidget::close);
    connect(
        colour_view, &ColourSettingsArea::changed_signal, this, &SettingsDialog::settingChanged);
}

void SettingsDialog::loadSettings()
{
    // Reading the stored colours discards any edits, so the unsaved mark is dropped from the
    // title.
    colour_view->readColourConfig();
    setWindowTitle(window_title);
}

void SettingsDialog::settingChanged()
{
    setWindowTitle(QLatin1Char('*') + window_title);
}

void SettingsDialog::saveSettings()
{
    // Nothing is written or signalled when nothing changed, but the title mark is cleared either
    // way.
    if (colour_view->changed) {
        colour_view->writeColourConfig();
        emit save_signal();
    }
    setWindowTitle(window_title);
}

void SettingsDialog::restoreClicked()
{
    const QMessageBox::StandardButton answer
        = QMessageBox::question(this, QStringLiteral("Restore Defaults?"),
            QStringLiteral("Reset all settings to their default values?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        colour_view->restoreDefaults();
    settingChanged();
}

// A plain QWidget has no built-in Escape handling, unlike QDialog, so it is handled here; every
// other key goes to the base class.
void SettingsDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
