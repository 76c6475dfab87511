#pragma once

#include "outputs/BrokerAddress.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

// Asks where to publish the readings: the broker's host and port, the topic prefix, the
// user name and password, whether to use TLS and with which CA file, and whether the
// desktop's keyring should keep the password.
class PublishDialog : public QDialog
{
    Q_OBJECT

public:
    struct Choice
    {
        BrokerAddress broker;
        QString ca_file;
        bool remember_password = false;
    };

    explicit PublishDialog(QWidget *parent = nullptr);

    // Fills the fields; a note, when not empty, is shown above the buttons.
    void setChoice(const Choice &choice, const QString &note = {});
    Choice choice() const;

    QLineEdit *const host_edit = new QLineEdit(this);
    QSpinBox *const port_box = new QSpinBox(this);
    QLineEdit *const prefix_edit = new QLineEdit(this);
    QLineEdit *const user_edit = new QLineEdit(this);
    QLineEdit *const password_edit = new QLineEdit(this);
    QCheckBox *const remember_box
        = new QCheckBox(tr("Remember the password in the desktop's keyring"), this);
    QCheckBox *const tls_box = new QCheckBox(tr("Use TLS (mqtts), verifying the broker"), this);
    QLineEdit *const ca_edit = new QLineEdit(this);
    QPushButton *const ca_button = new QPushButton(tr("Browse…"), this);
    QLabel *const note_label = new QLabel(this);
    QLabel *const problem_label = new QLabel(this);
    QDialogButtonBox *const buttons
        = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

public slots:
    // Accepts only a complete choice; otherwise says what is missing.
    void accept() override;

private:
    void _tlsToggled(bool on);
    void _chooseCaFile();
    void _showPlainWarning();

    QString m_note;
};
