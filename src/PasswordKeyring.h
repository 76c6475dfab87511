#pragma once

#include <QObject>
#include <QString>

// Keeps broker passwords in the desktop's keyring (the Secret Service of GNOME Keyring or
// KWallet, through QtKeychain) and nowhere else: without a keyring, nothing is kept.
// Each call answers through its signal, once the keyring has.
class PasswordKeyring : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *SERVICE = "Tavrin Velmora MQTT";

    explicit PasswordKeyring(QObject *parent = nullptr);

    void read(const QString &key);
    void write(const QString &key, const QString &password);
    void remove(const QString &key);

signals:
    // The password kept under the key, empty when none is; error says why the keyring
    // could not be asked, empty when it could.
    void readFinished(const QString &password, const QString &error);
    // Empty when the password is kept.
    void writeFinished(const QString &error);
};
