/*
 * Collects an MQTT broker's address, credentials and TLS settings. setChoice fills the fields from
 * a stored Choice. choice() reads them back, trimming the host, prefix and CA path and filling in
 * the default prefix. accept() keeps the dialog open and names the first problem until the host,
 * the user and password pair and the prefix all pass. The note under the form joins the caller's
 * note with a warning whenever a password would be sent without TLS, and it is redrawn when the
 * password, the TLS box or the choice changes.
 */
#include "PublishDialog.h"

#include "InvalidValueError.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

PublishDialog::PublishDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Publish to MQTT Broker"));
    // The range covers every valid TCP port, 1 to 65535.
    port_box->setRange(1, 65535);
    port_box->setValue(BrokerAddress::PLAIN_PORT);
    password_edit->setEchoMode(QLineEdit::Password);
    remember_box->setToolTip(tr("Kept by the desktop's keyring (GNOME Keyring or KWallet) and "
                                "nowhere else; without a keyring, nothing is kept."));
    host_edit->setPlaceholderText(tr("broker.example.org"));
    // The placeholder shows the prefix that choice() uses when the field is left empty.
    prefix_edit->setPlaceholderText(BrokerAddress::DEFAULT_PREFIX);
    ca_edit->setPlaceholderText(tr("the system's certificate authorities"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Publish"));
    note_label->setWordWrap(true);
    problem_label->setWordWrap(true);
    // The label stays hidden until accept() finds a problem.
    problem_label->hide();

    auto *caRow = new QHBoxLayout;
    caRow->addWidget(ca_edit);
    caRow->addWidget(ca_button);
    auto *form = new QFormLayout;
    form->addRow(tr("Broker:"), host_edit);
    form->addRow(tr("Port:"), port_box);
    form->addRow(tr("Topic prefix:"), prefix_edit);
    form->addRow(tr("User name:"), user_edit);
    form->addRow(tr("Password:"), password_edit);
    form->addRow(QString(), remember_box);
    form->addRow(QString(), tls_box);
    form->addRow(tr("CA file:"), caRow);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note_label);
    layout->addWidget(problem_label);
    layout->addWidget(buttons);

    // accept here is the override below, so the Publish button runs the checks before the dialog
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &PublishDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PublishDialog::reject);
    connect(tls_box, &QCheckBox::toggled, this, &PublishDialog::_tlsToggled);
    connect(ca_button, &QPushButton::clicked, this, &PublishDialog::_chooseCaFile);
    connect(password_edit, &QLineEdit::textChanged, this, &PublishDialog::_showPlainWarning);
    // tls_box starts unchecked, and toggled fires only on a change, so a direct call disables the
    // CA row and draws the note.
    _tlsToggled(false);
}

void PublishDialog::setChoice(const Choice &choice, const QString &note)
{
    const BrokerAddress &broker = choice.broker;
    // TLS is set before the port because the toggle may move the port; the stored port, set
    // afterwards, wins. Example: for a stored TLS choice on port 9000, the port first follows the
    // scheme and is then set to 9000.
    tls_box->setChecked(broker.tls);
    host_edit->setText(broker.host);
    port_box->setValue(broker.port);
    prefix_edit->setText(broker.prefix);
    user_edit->setText(broker.user);
    // This already redraws the note through textChanged, but with the old note; the call below
    // uses the new one.
    password_edit->setText(broker.password);
    remember_box->setChecked(choice.remember_password);
    ca_edit->setText(choice.ca_file);
    m_note = note;
    _showPlainWarning();
}

PublishDialog::Choice PublishDialog::choice() const
{
    Choice choice;
    choice.broker.tls = tls_box->isChecked();
    choice.broker.host = host_edit->text().trimmed();
    choice.broker.port = port_box->value();
    choice.broker.prefix = prefix_edit->text().trimmed();
    if (choice.broker.prefix.isEmpty())
        choice.broker.prefix = BrokerAddress::DEFAULT_PREFIX;
    // The user name and password are kept exactly as typed, spaces included.
    choice.broker.user = user_edit->text();
    choice.broker.password = password_edit->text();
    choice.remember_password = remember_box->isChecked();
    // Without TLS the CA file stays empty, whatever the field holds.
    if (choice.broker.tls)
        choice.ca_file = ca_edit->text().trimmed();
    return choice;
}

void PublishDialog::accept()
{
    const Choice chosen = choice();
    QString problem;
    // Only the first problem found is shown. The prefix is checked only once the host and user
    // checks pass.
    if (chosen.broker.host.isEmpty()) {
        problem = tr("Enter the broker's host name or address.");
    } else if (!chosen.broker.password.isEmpty() && chosen.broker.user.isEmpty()) {
        problem = tr("A password needs a user name.");
    } else {
        try {
            BrokerAddress::checkPrefix(chosen.broker.prefix);
        } catch (const InvalidValueError &error) {
            problem = error.message();
        }
    }
    if (!problem.isEmpty()) {
        problem_label->setText(problem);
        problem_label->show();
        return;
    }
    QDialog::accept();
}

void PublishDialog::_tlsToggled(bool on)
{
    // The port follows the scheme unless the user chose another.
    const int from = on ? BrokerAddress::PLAIN_PORT : BrokerAddress::TLS_PORT;
    // Example: turning TLS on with the port at PLAIN_PORT moves it to TLS_PORT, but any other port
    // the user chose is kept.
    if (port_box->value() == from)
        port_box->setValue(on ? BrokerAddress::TLS_PORT : BrokerAddress::PLAIN_PORT);
    ca_edit->setEnabled(on);
    ca_button->setEnabled(on);
    _showPlainWarning();
}

void PublishDialog::_chooseCaFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("CA File"), ca_edit->text(), tr("Certificates (*.pem *.crt);;All files (*)"));
    // An empty path means the file dialog was cancelled, so the field keeps its text.
    if (!path.isEmpty())
        ca_edit->setText(path);
}

void PublishDialog::_showPlainWarning()
{
    QString text = m_note;
    // The warning is added only for a password without TLS, on its own line after any note.
    if (!tls_box->isChecked() && !password_edit->text().isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += tr("Without TLS the password crosses the network unencrypted.");
    }
    note_label->setText(text);
    // With neither a note nor the warning, the label is hidden and takes no room.
    note_label->setVisible(!text.isEmpty());
}
