#include "MessageBoxes.h"
#include "ModalDialogAnswer.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "StrictTest.h"
#include "TestSettingsStore.h"

#include "Application.h"
#include "MainWindow.h"
#include "Themes.h"
#include "VirtualPhotodetector.h"
#include "presenters/PdConsolePresenter.h"
#include "presenters/PublishingPresenter.h"
#include "usb_ids.h"
#include "views/MainToolBar.h"
#include "views/MenuBar.h"
#include "views/PublishDialog.h"
#include "views/StatusBar.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int TIMEOUT_MS = 60000;
const QUrl NO_SERVER(QStringLiteral("http://127.0.0.1:1/latest-version.txt"));
const QString READINGS = QStringLiteral("velmora/SIPM-A1-1042/readings");
const QString STATUS = QStringLiteral("velmora/SIPM-A1-1042/status");
const QString PASSWORD = QStringLiteral("s3cret-Pa55");

// Fills the publish dialog as a user would and presses Publish.
ModalDialogAnswer::Answer fillIn(
    quint16 port, const QString &user = {}, const QString &password = {}, bool remember = false)
{
    return [=](QWidget *widget) {
        auto *dialog = qobject_cast<PublishDialog *>(widget);
        if (!dialog)
            return;
        dialog->host_edit->setText(QStringLiteral("127.0.0.1"));
        dialog->port_box->setValue(port);
        dialog->user_edit->setText(user);
        dialog->password_edit->setText(password);
        dialog->remember_box->setChecked(remember);
        dialog->buttons->button(QDialogButtonBox::Ok)->click();
    };
}

} // namespace

// Publishing from the whole console to a real mosquitto on 127.0.0.1, driven through
// the window's own menu and dialog.
class TestConsolePublishing : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyReadingOfTheWindowReachesTheBroker();
    void refusedLoginSaysSoAndTheMeasurementGoesOn();
    void passwordIsNeverStoredInTheSettings();

private:
    std::unique_ptr<MainWindow> start();
    void waitForConnection(const MainWindow &window);

    QTemporaryDir m_settingsDir;
    std::unique_ptr<VirtualPhotodetector> m_device;
    std::unique_ptr<MosquittoBroker> m_broker;
};

void TestConsolePublishing::initTestCase()
{
    QVERIFY(useTestSettingsStore(m_settingsDir));
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("VELMORA_PROGRAM_DIR")));
}

void TestConsolePublishing::init()
{
    StrictTest::init();
    apply_dark_theme(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    QSettings().clear();
    m_device = std::make_unique<VirtualPhotodetector>();
    QVERIFY(m_device->isValid());
    m_broker = std::make_unique<MosquittoBroker>();
}

void TestConsolePublishing::cleanup()
{
    MessageBoxes::closeAll();
    m_broker.reset();
    m_device.reset();
}

std::unique_ptr<MainWindow> TestConsolePublishing::start()
{
    const SerialPortEntry entry { m_device->portName(), TAVRIN_VID, PHOTODETECTOR_PID };
    return std::make_unique<MainWindow>(
        [entry] { return QList<SerialPortEntry> { entry }; }, NO_SERVER);
}

void TestConsolePublishing::waitForConnection(const MainWindow &window)
{
    QTRY_VERIFY_WITH_TIMEOUT(window.pd_presenter->hasDetector(), 20000);
}

void TestConsolePublishing::everyReadingOfTheWindowReachesTheBroker()
{
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    MqttSubscriber subscriber;
    QVERIFY(subscriber.subscribe(m_broker->port(), QStringLiteral("velmora/#")));
    const auto window = start();
    waitForConnection(*window);
    QAction *publish = window->menu_bar_view->publish_action;
    QVERIFY(publish->isEnabled());
    QSignalSpy readings(window->pd_presenter, &PdConsolePresenter::reading_signal);
    {
        const ModalDialogAnswer answer(fillIn(m_broker->port()));
        publish->trigger();
        QVERIFY(answer.answered());
    }
    QVERIFY(publish->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(STATUS).size(), 1, TIMEOUT_MS);

    window->tool_bar_view->run_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 50, 20000);
    window->tool_bar_view->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    const QLabel *label = window->status_bar_view->publishing_label;
    QTRY_COMPARE_WITH_TIMEOUT(label->text(),
        QStringLiteral("Publishing to 127.0.0.1:%1: %2 readings")
            .arg(m_broker->port())
            .arg(readings.size()),
        TIMEOUT_MS);
    QVERIFY(label->isVisible());

    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(READINGS).size(), readings.size(), TIMEOUT_MS);
    const QList<QByteArray> payloads = subscriber.payloads(READINGS);
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const QJsonObject reading = QJsonDocument::fromJson(payloads[i]).object();
        const Reading shown = readings[i][0].value<Reading>();
        QCOMPARE(reading.value("seq").toInteger(), i + 1);
        QCOMPARE(reading.value("seq").toInteger(), shown.seq);
        QCOMPARE(reading.value("raw_count").toInteger(), shown.count);
        QCOMPARE(reading.value("count").toInteger(), shown.zeroed);
        QCOMPARE(reading.value("temperature_c").toDouble(), shown.temperature);
    }

    publish->trigger();
    QVERIFY(!publish->isChecked());
    QVERIFY(!label->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads(STATUS).size(), 2, TIMEOUT_MS);
    QCOMPARE(
        QJsonDocument::fromJson(subscriber.payloads(STATUS)[1]).object().value("state").toString(),
        "offline");
}

void TestConsolePublishing::refusedLoginSaysSoAndTheMeasurementGoesOn()
{
    m_broker->setUsers({ { QStringLiteral("alice"), PASSWORD } });
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    const auto window = start();
    waitForConnection(*window);
    window->tool_bar_view->run_action->trigger();
    {
        const ModalDialogAnswer answer(
            fillIn(m_broker->port(), QStringLiteral("alice"), QStringLiteral("Wr0ng-Pa55")));
        window->menu_bar_view->publish_action->trigger();
        QVERIFY(answer.answered());
    }
    QTRY_VERIFY_WITH_TIMEOUT(MessageBoxes::open(QStringLiteral("Publishing Stopped")), TIMEOUT_MS);
    const QString text = MessageBoxes::open(QStringLiteral("Publishing Stopped"))->text();
    QCOMPARE(text,
        QStringLiteral("The broker at mqtt://alice:****@127.0.0.1:%1/velmora refused the login: "
                       "Connection Refused: not authorised.")
            .arg(m_broker->port()));
    QVERIFY(!window->menu_bar_view->publish_action->isChecked());
    QVERIFY(!window->status_bar_view->publishing_label->isVisible());

    QSignalSpy later(window->pd_presenter, &PdConsolePresenter::reading_signal);
    QVERIFY(later.wait(20000));
    QVERIFY(window->pd_presenter->isRunning());
    window->tool_bar_view->run_action->trigger();
    QVERIFY(window->thread_pool.waitForDone(20000));
}

// This machine's tests run without a desktop keyring: asking to remember the password
// must say it cannot and keep it nowhere.
void TestConsolePublishing::passwordIsNeverStoredInTheSettings()
{
    m_broker->setUsers({ { QStringLiteral("alice"), PASSWORD } });
    QVERIFY2(m_broker->start(), qPrintable(m_broker->problem()));
    const auto window = start();
    waitForConnection(*window);
    {
        const ModalDialogAnswer answer(
            fillIn(m_broker->port(), QStringLiteral("alice"), PASSWORD, true));
        window->menu_bar_view->publish_action->trigger();
        QVERIFY(answer.answered());
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        MessageBoxes::open(QStringLiteral("Password Not Remembered")), TIMEOUT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(window->publishing_presenter->publisher()
            && window->publishing_presenter->publisher()->state()
                == ReadingPublisher::State::Connected,
        TIMEOUT_MS);

    QSettings settings;
    settings.sync();
    for (const QString &key : settings.allKeys())
        QVERIFY2(!settings.value(key).toString().contains(PASSWORD), qPrintable(key));
    QFile store(settings.fileName());
    QVERIFY(store.open(QIODevice::ReadOnly));
    QVERIFY(!store.readAll().contains(PASSWORD.toUtf8()));
    settings.beginGroup(QLatin1String(PublishingPresenter::GROUP));
    QCOMPARE(settings.value(QLatin1String(PublishingPresenter::USER_KEY)).toString(), "alice");
    QCOMPARE(settings.value(QLatin1String(PublishingPresenter::REMEMBER_KEY)).toBool(), false);
}

int main(int argc, char **argv)
{
    TestConsolePublishing test;
    Application app(argc, argv, [](const ErrorInfo &) {});
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consolepublishing.moc"
