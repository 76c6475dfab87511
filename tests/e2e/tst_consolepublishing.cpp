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

#include <functional>
#include <memory>

#include <sys/stat.h>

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
    void storedChoiceOfTheWrongKindIsSaidAndNotUsed_data();
    void storedChoiceOfTheWrongKindIsSaidAndNotUsed();
    void caFileThatIsAFifoIsRefusedWithoutWaiting();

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

using DialogField = std::function<QVariant(const PublishDialog &)>;

void TestConsolePublishing::storedChoiceOfTheWrongKindIsSaidAndNotUsed_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<DialogField>("field");
    QTest::addColumn<QVariant>("offered");
    QTest::addColumn<QString>("warning");

    const DialogField port = [](const PublishDialog &d) { return QVariant(d.port_box->value()); };
    const DialogField tls = [](const PublishDialog &d) { return QVariant(d.tls_box->isChecked()); };
    const QString group = QLatin1String(PublishingPresenter::GROUP);
    QTest::newRow("negative port") << "port" << QVariant(-77) << port << QVariant(1883)
                                   << group
            + "/port=-77 is not a port from 1 to 65535; the "
              "publish dialog offers 1883.";
    QTest::newRow("port beyond 65535") << "port" << QVariant(70000) << port << QVariant(1883)
                                       << group
            + "/port=70000 is not a port from 1 to 65535; "
              "the publish dialog offers 1883.";
    QTest::newRow("port that is no number")
        << "port" << QVariant("eighty") << port << QVariant(1883)
        << group
            + "/port=eighty is not a port from 1 to "
              "65535; the publish dialog offers 1883.";
    QTest::newRow("TLS perhaps") << "tls" << QVariant("perhaps") << tls << QVariant(false)
                                 << group
            + "/tls=perhaps is not true or false; the publish "
              "dialog offers false.";
    QTest::newRow("port in range")
        << "port" << QVariant(8884) << port << QVariant(8884) << QString();
    QTest::newRow("TLS stored as text")
        << "tls" << QVariant("true") << tls << QVariant(true) << QString();
}

void TestConsolePublishing::storedChoiceOfTheWrongKindIsSaidAndNotUsed()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(DialogField, field);
    QFETCH(QVariant, offered);
    QFETCH(QString, warning);
    {
        QSettings settings;
        settings.beginGroup(QLatin1String(PublishingPresenter::GROUP));
        settings.setValue(key, stored);
    }
    const auto window = start();
    waitForConnection(*window);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable("The stored " + warning));
    QVariant shown;
    {
        const ModalDialogAnswer answer([&shown, field](QWidget *widget) {
            auto *dialog = qobject_cast<PublishDialog *>(widget);
            if (!dialog)
                return;
            shown = field(*dialog);
            dialog->reject();
        });
        window->menu_bar_view->publish_action->trigger();
        QVERIFY(answer.answered());
    }
    QCOMPARE(shown, offered);
}

// Opening a FIFO waits for a writer: the window would freeze, and quitting hang.
void TestConsolePublishing::caFileThatIsAFifoIsRefusedWithoutWaiting()
{
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("ca.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto window = start();
    waitForConnection(*window);
    {
        const ModalDialogAnswer answer([fifo](QWidget *widget) {
            auto *dialog = qobject_cast<PublishDialog *>(widget);
            if (!dialog)
                return;
            dialog->host_edit->setText(QStringLiteral("127.0.0.1"));
            dialog->tls_box->setChecked(true);
            dialog->port_box->setValue(1);
            dialog->ca_edit->setText(fifo);
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        window->menu_bar_view->publish_action->trigger();
        QVERIFY(answer.answered());
    }
    QTRY_VERIFY_WITH_TIMEOUT(MessageBoxes::open(QStringLiteral("Publishing Stopped")), TIMEOUT_MS);
    QCOMPARE(MessageBoxes::open(QStringLiteral("Publishing Stopped"))->text(),
        "Could not publish to mqtts://127.0.0.1:1/velmora: Cannot read the CA file " + fifo
            + ": it is not a regular file");
    QVERIFY(!window->menu_bar_view->publish_action->isChecked());
}

int main(int argc, char **argv)
{
    TestConsolePublishing test;
    Application app(argc, argv, [](const ErrorInfo &) {});
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consolepublishing.moc"
