#pragma once

#include "measurement/MeasurementSession.h"
#include "outputs/ReadingPublisher.h"
#include "views/PublishDialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class PasswordKeyring;
class QAction;
class StatusBar;

// Publishes every reading that reaches the console to an MQTT broker while the publish
// entry is on: it asks for the broker, keeps the choice (the password only in the
// desktop's keyring, and only when asked to), feeds the publisher, keeps the status
// bar's count and the broker's state, and ends the publishing when the detector goes,
// the window closes or the broker refuses. The entry is on offer while a detector is
// connected, as the detector names the topics.
class PublishingPresenter : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *GROUP = "src.presenters.PublishingPresenter";
    static constexpr const char *HOST_KEY = "host";
    static constexpr const char *PORT_KEY = "port";
    static constexpr const char *PREFIX_KEY = "prefix";
    static constexpr const char *USER_KEY = "user";
    static constexpr const char *TLS_KEY = "tls";
    static constexpr const char *CA_FILE_KEY = "ca_file";
    static constexpr const char *REMEMBER_KEY = "remember_password";
    // How long ending the publishing waits for the broker to take what is queued.
    static constexpr std::chrono::milliseconds STOP_PATIENCE { 3000 };

    // Asks the user for the broker, starting from the choice given and showing the
    // note; nothing when cancelled.
    using ChoiceQuestion = std::function<std::optional<PublishDialog::Choice>(
        const PublishDialog::Choice &, const QString &note)>;

    PublishingPresenter(QAction *publish_action, StatusBar *status_bar, ChoiceQuestion ask,
        QObject *parent = nullptr);
    ~PublishingPresenter() override;

    bool isPublishing() const { return m_publisher != nullptr; }
    const ReadingPublisher *publisher() const { return m_publisher; }

public slots:
    void togglePublishing(bool on);
    // The session whose readings are published; set before publishing starts.
    void setSession(MeasurementSession *session);
    // The detector whose readings come next; the entry is on offer from now on.
    void setDevice(const ReadingPublisher::Device &device);
    // Where the publishing is shown; none while its detector's tab is in the background.
    void setStatusBar(StatusBar *status_bar);
    // Ends the publishing and takes the entry off offer.
    void detectorGone();
    // Lets the broker take what waits, says "offline" and disconnects, without waiting.
    void finishPublishing();

signals:
    // The publishing ended because the broker refused it; the measurement goes on.
    void failed_signal(const QString &message);
    // The broker went away; the readings wait for it.
    void notice_signal(const QString &message);
    // The password asked to be remembered could not be kept.
    void keyring_failed_signal(const QString &message);

private:
    PublishDialog::Choice _storedChoice() const;
    void _storeChoice(const PublishDialog::Choice &choice) const;
    void _ask(PublishDialog::Choice choice, const QString &note);
    void _keepPassword(const PublishDialog::Choice &choice, bool remembered_before);
    void _start(const PublishDialog::Choice &choice);
    void _stateChanged(ReadingPublisher::State state, const QString &message);
    void _showTip(const QString &message);
    void _showCount();
    void _ended();
    static QString _keyringKey(const BrokerAddress &broker);

    QAction *const m_publish_action;
    QPointer<StatusBar> m_status_bar;
    const ChoiceQuestion m_ask;
    PasswordKeyring *const m_keyring;
    std::optional<ReadingPublisher::Device> m_device;
    // Owned as a child until it has stopped.
    QPointer<ReadingPublisher> m_publisher;
    QPointer<MeasurementSession> m_session;
    QString m_trouble;
    // The broker's last word, kept for a status bar that comes back.
    QString m_tip;
    // The count in the status bar follows at a pace the eye can read.
    QTimer m_count_timer;
};
