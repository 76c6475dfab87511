/*
 * Publishes readings to a broker, switched by a checkable action. Switching it on loads the stored
 * choice from QSettings and, when a password is remembered, reads it from the keyring
 * asynchronously. It then asks the user through m_ask, stores the answer and starts a
 * ReadingPublisher added as an output of the session. State changes from the publisher, and a
 * timer running every COUNT_INTERVAL_MS, refresh the status bar. finishPublishing or a refusal
 * stops the publisher and clears the display. The action is enabled only between setDevice and
 * detectorGone.
 */
#include "PublishingPresenter.h"

#include "PasswordKeyring.h"
#include "TavrinError.h"
#include "util/LoggingFunctions.h"
#include "views/StatusBar.h"

#include <QAction>
#include <QLoggingCategory>
#include <QSettings>

namespace {

Q_LOGGING_CATEGORY(lcPublishing, "src.presenters.PublishingPresenter")

constexpr int COUNT_INTERVAL_MS = 250;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QString storedText(const QVariant &value)
{
    // The value is cut to 80 characters before it is quoted in the warnings below.
    return value.toString().left(80);
}

// A stored truth value is true or false (1 or 0); anything else is no choice of the
// user's, so it is said and the default taken instead of reading one into it.
bool storedBool(const QSettings &settings, const char *name, bool fallback)
{
    // A missing key falls back silently and a stored bool is taken as is. Text is trimmed and
    // lower-cased, so " TRUE " reads as true, while "yes" logs a warning and takes the fallback.
    const QVariant value = settings.value(key(name));
    if (!value.isValid())
        return fallback;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    log_warning(lcPublishing(),
        QStringLiteral("The stored %1/%2=%3 is not true or false; the publish dialog offers %4.")
            .arg(QLatin1String(PublishingPresenter::GROUP), key(name), storedText(value),
                fallback ? QStringLiteral("true") : QStringLiteral("false")));
    return fallback;
}

int storedPort(const QSettings &settings, int fallback)
{
    const QVariant value = settings.value(key(PublishingPresenter::PORT_KEY));
    if (!value.isValid())
        return fallback;
    bool isNumber = false;
    // Parsed from text, so a port stored as a number or as a string both work. "8883" gives 8883,
    // while "0", "70000" or "abc" log a warning and fall back.
    const int port = value.toString().trimmed().toInt(&isNumber);
    if (isNumber && port >= 1 && port <= 65535)
        return port;
    log_warning(lcPublishing(),
        QStringLiteral(
            "The stored %1/%2=%3 is not a port from 1 to 65535; the publish dialog offers %4.")
            .arg(QLatin1String(PublishingPresenter::GROUP), key(PublishingPresenter::PORT_KEY),
                storedText(value))
            .arg(fallback));
    return fallback;
}

} // namespace

PublishingPresenter::PublishingPresenter(
    QAction *publish_action, StatusBar *status_bar, ChoiceQuestion ask, QObject *parent)
    : QObject(parent)
    , m_publish_action(publish_action)
    , m_status_bar(status_bar)
    , m_ask(std::move(ask))
    , m_keyring(new PasswordKeyring(this))
{
    // The action stays disabled until setDevice. The timer is only configured here and starts in
    // _start.
    m_publish_action->setEnabled(false);
    m_count_timer.setInterval(COUNT_INTERVAL_MS);
    connect(&m_count_timer, &QTimer::timeout, this, &PublishingPresenter::_showCount);
}

PublishingPresenter::~PublishingPresenter() = default;

void PublishingPresenter::togglePublishing(bool on)
{
    log_function_start(
        lcPublishing(), QStringLiteral("togglePublishing"), { { QStringLiteral("on"), on } });
    if (!on) {
        finishPublishing();
        return;
    }
    // Checked only once the publishing runs.
    m_publish_action->setChecked(false);
    const PublishDialog::Choice stored = _storedChoice();
    // The keyring is skipped when no password is remembered or no user is stored, and the dialog
    // opens at once.
    if (!stored.remember_password || stored.broker.user.isEmpty()) {
        _ask(stored, {});
        return;
    }
    // The connection is held in a shared pointer so the lambda can disconnect itself after the
    // first readFinished. The handle is assigned only after the lambda has been built.
    auto answer = std::make_shared<QMetaObject::Connection>();
    *answer = connect(m_keyring, &PasswordKeyring::readFinished, this,
        [this, stored, answer](const QString &password, const QString &error) {
            disconnect(*answer);
            PublishDialog::Choice choice = stored;
            choice.broker.password = password;
            _ask(choice,
                error.isEmpty() ? QString() : tr("The keyring could not be read: %1").arg(error));
        });
    m_keyring->read(_keyringKey(stored.broker));
}

void PublishingPresenter::_ask(PublishDialog::Choice choice, const QString &note)
{
    const bool rememberedBefore = choice.remember_password;
    // A cancelled dialog, or a device removed while it was open, means nothing is stored or
    // started. rememberedBefore is taken before asking because the answer may change it.
    const std::optional<PublishDialog::Choice> chosen = m_ask(choice, note);
    if (!chosen || !m_device)
        return;
    _storeChoice(*chosen);
    _keepPassword(*chosen, rememberedBefore);
    _start(*chosen);
}

void PublishingPresenter::_keepPassword(const PublishDialog::Choice &choice, bool remembered_before)
{
    const QString keyringKey = _keyringKey(choice.broker);
    // The stored password is removed only when it was remembered before and now either the box is
    // unchecked or the password is empty.
    if (!choice.remember_password || choice.broker.password.isEmpty()) {
        if (remembered_before)
            m_keyring->remove(keyringKey);
        return;
    }
    // _storeChoice has already written the remember flag. A failed keyring write sets it back to
    // false, so the next start does not read a password that was never kept.
    auto answer = std::make_shared<QMetaObject::Connection>();
    *answer = connect(
        m_keyring, &PasswordKeyring::writeFinished, this, [this, answer](const QString &error) {
            disconnect(*answer);
            if (error.isEmpty())
                return;
            QSettings settings;
            settings.beginGroup(QLatin1String(GROUP));
            settings.setValue(key(REMEMBER_KEY), false);
            emit keyring_failed_signal(tr("No keyring is available (%1), so the password was not "
                                          "remembered; it will be asked for next time.")
                                           .arg(error));
        });
    m_keyring->write(keyringKey, choice.broker.password);
}

void PublishingPresenter::_start(const PublishDialog::Choice &choice)
{
    ReadingPublisher::Settings settings;
    settings.broker = choice.broker;
    settings.ca_file = choice.ca_file;
    // The publisher is a child of this object and is deleted later once it stops. If start throws,
    // it is deleted at once and never becomes m_publisher.
    auto *publisher = new ReadingPublisher(settings, *m_device, this);
    connect(publisher, &ReadingPublisher::stateChanged, this, &PublishingPresenter::_stateChanged);
    connect(publisher, &ReadingPublisher::stopped, publisher, &QObject::deleteLater);
    try {
        publisher->start();
    } catch (const TavrinError &error) {
        delete publisher;
        emit failed_signal(
            tr("Could not publish to %1: %2").arg(choice.broker.display(), error.message()));
        return;
    }
    m_publisher = publisher;
    if (m_session)
        m_session->addOutput(publisher);
    m_trouble.clear();
    m_publish_action->setChecked(true);
    // Shows the count right away instead of waiting for the first timer tick.
    _showCount();
    m_count_timer.start();
}

void PublishingPresenter::setSession(MeasurementSession *session)
{
    m_session = session;
}

void PublishingPresenter::setDevice(const ReadingPublisher::Device &device)
{
    m_device = device;
    m_publish_action->setEnabled(true);
}

void PublishingPresenter::setStatusBar(StatusBar *status_bar)
{
    // The status bar may be swapped or set to null. A new bar is either cleared or given the
    // current tooltip and count.
    m_status_bar = status_bar;
    if (!m_status_bar)
        return;
    if (!isPublishing()) {
        m_status_bar->clearPublishing();
        return;
    }
    m_status_bar->publishing_label->setToolTip(m_tip);
    _showCount();
}

void PublishingPresenter::detectorGone()
{
    finishPublishing();
    // Without a device, any dialog still open ends without starting, because _ask checks m_device.
    m_device.reset();
    m_publish_action->setEnabled(false);
}

void PublishingPresenter::finishPublishing()
{
    if (m_publisher) {
        // The publisher is removed from the session before stopping, so no more readings are
        // handed to it. Disconnecting stateChanged keeps its final states from reaching
        // _stateChanged.
        if (m_session)
            m_session->removeOutput(m_publisher);
        // It goes once it has stopped.
        disconnect(m_publisher, &ReadingPublisher::stateChanged, this,
            &PublishingPresenter::_stateChanged);
        m_publisher->stop(STOP_PATIENCE);
        m_publisher = nullptr;
    }
    // Runs even when no publisher exists, so the timer, status bar and action are always brought
    // back to the idle state.
    _ended();
}

void PublishingPresenter::_stateChanged(ReadingPublisher::State state, const QString &message)
{
    switch (state) {
    case ReadingPublisher::State::Connecting:
    case ReadingPublisher::State::Stopped:
        return;
    case ReadingPublisher::State::Connected:
        m_trouble.clear();
        _showTip(message);
        break;
    case ReadingPublisher::State::Away:
        m_trouble = tr("broker away, trying again");
        _showTip(message);
        emit notice_signal(message);
        break;
    // Publishing is finished before the failure is reported. The early return skips _showCount,
    // which has no publisher left to show.
    case ReadingPublisher::State::Refused:
        finishPublishing();
        emit failed_signal(message);
        return;
    }
    _showCount();
}

void PublishingPresenter::_showTip(const QString &message)
{
    m_tip = message;
    if (m_status_bar)
        m_status_bar->publishing_label->setToolTip(message);
}

void PublishingPresenter::_showCount()
{
    // Nothing is shown unless both a publisher and a status bar are present.
    if (!m_publisher || !m_status_bar)
        return;
    m_status_bar->showPublishing(m_publisher->broker().hostText(), m_publisher->published(),
        m_publisher->waiting(), m_publisher->dropped(), m_trouble);
}

void PublishingPresenter::_ended()
{
    m_count_timer.stop();
    m_trouble.clear();
    m_tip.clear();
    if (m_status_bar)
        m_status_bar->clearPublishing();
    m_publish_action->setChecked(false);
}

PublishDialog::Choice PublishingPresenter::_storedChoice() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(GROUP));
    PublishDialog::Choice choice;
    choice.broker.tls = storedBool(settings, TLS_KEY, false);
    choice.broker.host = settings.value(key(HOST_KEY)).toString();
    // defaultPort is asked of the broker after its tls field is set from the store.
    choice.broker.port = storedPort(settings, choice.broker.defaultPort());
    choice.broker.prefix
        = settings.value(key(PREFIX_KEY), BrokerAddress::DEFAULT_PREFIX).toString();
    choice.broker.user = settings.value(key(USER_KEY)).toString();
    choice.ca_file = settings.value(key(CA_FILE_KEY)).toString();
    choice.remember_password = storedBool(settings, REMEMBER_KEY, false);
    return choice;
}

// Everything but the password, which only the keyring may keep.
void PublishingPresenter::_storeChoice(const PublishDialog::Choice &choice) const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(GROUP));
    settings.setValue(key(TLS_KEY), choice.broker.tls);
    settings.setValue(key(HOST_KEY), choice.broker.host);
    settings.setValue(key(PORT_KEY), choice.broker.port);
    settings.setValue(key(PREFIX_KEY), choice.broker.prefix);
    settings.setValue(key(USER_KEY), choice.broker.user);
    settings.setValue(key(CA_FILE_KEY), choice.ca_file);
    // The remember flag is stored as true only together with a non-empty password.
    settings.setValue(
        key(REMEMBER_KEY), choice.remember_password && !choice.broker.password.isEmpty());
}

QString PublishingPresenter::_keyringKey(const BrokerAddress &broker)
{
    // The first arg fills %1 and %2 and the second fills %3; for example, user "reader", host "h"
    // and port 8883 give "reader@h:8883".
    return QStringLiteral("%1@%2:%3").arg(broker.user, broker.host).arg(broker.port);
}
