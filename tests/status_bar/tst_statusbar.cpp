/*
 * Tests the status bar: its starting text, how temperatures are rounded and reset, the
 * left-to-right order of its widgets, the temperature compensation label, and the update link and
 * how it opens. They also test the clear timer that removes timed update messages. Each test gets
 * a new StatusBar from init(), and cleanup() drops it. The timer is found as the bar's only direct
 * QTimer child, and runOutClearTimer() fires its timeout by hand so that tests need not wait the
 * full ten seconds.
 */
#include "StatusBarSeparator.h"
#include "StrictTest.h"
#include "util/Defaults.h"
#include "views/StatusBar.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

// Emits temperatures the way the console presenter does.
class TemperatureSource : public QObject
{
    Q_OBJECT

signals:
    void temperature_signal(double temperature);
};

// Stands in for the desktop's web browser.
class Browser : public QObject
{
    Q_OBJECT

public:
    // The URLs handed to open(), in the order they came.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestStatusBar : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialContents();
    void temperature_data();
    void temperature();
    void temperatureFromADoubleSignal();
    void widgetOrder();
    void tempCompState();
    void linkTargetsTheDownloadPage();
    void linkOpensByMouseOnly();
    void timedText_data();
    void timedText();
    void linkAfterATimedTextStays();
    void secondFailureRestartsTheTime();

private:
    QTimer *clearTimer() const;
    // What the clear timer does when its time runs out, without waiting for it.
    bool runOutClearTimer() const;

    std::unique_ptr<StatusBar> m_bar;
};

void TestStatusBar::initTestCase()
{
    // Test mode keeps QStandardPaths away from the user's real locations.
    QStandardPaths::setTestModeEnabled(true);
}

void TestStatusBar::init()
{
    // The base init() runs first, since this override replaces it.
    StrictTest::init();
    m_bar = std::make_unique<StatusBar>();
}

void TestStatusBar::cleanup()
{
    // Destroyed before the next init() makes a new bar, so no bar outlives its test.
    m_bar.reset();
}

QTimer *TestStatusBar::clearTimer() const
{
    const QList<QTimer *> timers = m_bar->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    // No direct QTimer child, or more than one, gives null, so a test fails rather than picking
    // the wrong timer.
    return timers.size() == 1 ? timers.first() : nullptr;
}

bool TestStatusBar::runOutClearTimer() const
{
    QTimer *const timer = clearTimer();
    if (!timer)
        return false;
    // An inactive timer has nothing left to run out, which counts as done.
    if (!timer->isActive())
        return true;
    timer->stop();
    // Stopped first and then made to emit timeout through the meta-object, as if its interval had
    // passed; the result is false if the call cannot be made.
    return QMetaObject::invokeMethod(timer, "timeout");
}

void TestStatusBar::initialContents()
{
    QCOMPARE(m_bar->update_label->text(), QString());
    QCOMPARE(m_bar->temperature_title->text(), QStringLiteral("Temperature:"));
    QCOMPARE(m_bar->temperature_value->text(), QStringLiteral("N/A"));
}

void TestStatusBar::temperature_data()
{
    QTest::addColumn<std::optional<double>>("temperature");
    QTest::addColumn<QString>("shown");

    const QString degrees = QStringLiteral(" \u00B0C");
    QTest::newRow("rounds up") << std::optional(23.46) << "23.5" + degrees;
    QTest::newRow("whole number") << std::optional(25.0) << "25.0" + degrees;
    QTest::newRow("negative") << std::optional(-3.04) << "-3.0" + degrees;
    QTest::newRow("negative that reads as zero") << std::optional(-0.04) << "-0.0" + degrees;
    // The double nearest 0.05 lies a little above it, so one decimal rounds it up; 0.25 is exact
    // in binary, so it is a true tie and goes to the even 0.2.
    QTest::newRow("just above a tie rounds up") << std::optional(0.05) << "0.1" + degrees;
    QTest::newRow("exact tie rounds to even") << std::optional(0.25) << "0.2" + degrees;
    QTest::newRow("carries into a new digit") << std::optional(99.96) << "100.0" + degrees;
    QTest::newRow("no value") << std::optional<double>() << QStringLiteral("N/A");
}

void TestStatusBar::temperature()
{
    QFETCH(std::optional<double>, temperature);
    QFETCH(QString, shown);

    // Start from another reading, so that "N/A" is shown again rather than left over.
    m_bar->setTemperature(12.0);
    m_bar->setTemperature(temperature);
    QCOMPARE(m_bar->temperature_value->text(), shown);
}

void TestStatusBar::temperatureFromADoubleSignal()
{
    TemperatureSource source;
    connect(
        &source, &TemperatureSource::temperature_signal, m_bar.get(), &StatusBar::setTemperature);

    // The double from the signal reaches setTemperature through the connection and is shown like
    // any other reading.
    emit source.temperature_signal(23.46);
    QCOMPARE(m_bar->temperature_value->text(), QStringLiteral("23.5 \u00B0C"));
}

void TestStatusBar::widgetOrder()
{
    // Gives the update label text, so it has a width to lay out.
    m_bar->noUpdateAvailable();
    m_bar->resize(800, 30);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));

    const QList<StatusBarSeparator *> separators = m_bar->findChildren<StatusBarSeparator *>();
    // Exactly one separator, which the loop below finds between the update label and the
    // temperature title.
    QCOMPARE(separators.size(), 1);
    const QList<QWidget *> inOrder { m_bar->update_label, separators.first(),
        m_bar->temperature_title, m_bar->temperature_value };
    for (qsizetype i = 0; i < inOrder.size(); ++i) {
        QVERIFY(inOrder.at(i)->isVisible());
        // right() is a widget's last pixel column, so a value strictly less than the next widget's
        // left() means the two do not overlap.
        if (i > 0)
            QVERIFY2(inOrder.at(i - 1)->geometry().right() < inOrder.at(i)->geometry().left(),
                qPrintable(
                    QStringLiteral("widget %1 is not right of widget %2").arg(i).arg(i - 1)));
    }
    // The permanent widgets keep to the right; the message area has the left.
    QVERIFY(m_bar->update_label->x() > m_bar->width() / 2);
}

// Readable at a glance while a detector is connected, between the separator and the
// temperature; hidden without one.
void TestStatusBar::tempCompState()
{
    m_bar->resize(800, 30);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    // The label is hidden until a state is set.
    QVERIFY(!m_bar->temp_comp_label->isVisible());

    m_bar->setTempComp(true);
    QVERIFY(m_bar->temp_comp_label->isVisible());
    QCOMPARE(m_bar->temp_comp_label->text(), QStringLiteral("Temp. compensation: on"));
    // Its right edge lies left of the temperature title.
    QVERIFY(m_bar->temp_comp_label->geometry().right() < m_bar->temperature_title->x());
    m_bar->setTempComp(false);
    QCOMPARE(m_bar->temp_comp_label->text(), QStringLiteral("Temp. compensation: off"));
    m_bar->setTempComp(std::nullopt);
    QVERIFY(!m_bar->temp_comp_label->isVisible());
}

void TestStatusBar::linkTargetsTheDownloadPage()
{
    m_bar->updateAvailable(QStringLiteral("1.1.0"));

    QTextDocument shown;
    shown.setHtml(m_bar->update_label->text());
    QCOMPARE(shown.toPlainText(), QStringLiteral("Version 1.1.0 available"));
    // The first fragment of the first block; the whole text is the one link.
    const QTextBlock::iterator fragment = shown.begin().begin();
    QVERIFY(fragment.fragment().charFormat().isAnchor());
    QCOMPARE(fragment.fragment().charFormat().anchorHref(), Defaults::DOWNLOAD_PAGE);
    // A link is not timed, so no clear timer runs after updateAvailable().
    QVERIFY(!clearTimer()->isActive());
}

void TestStatusBar::linkOpensByMouseOnly()
{
    // Links react to the mouse only, which the key clicks below confirm by opening nothing.
    QCOMPARE(m_bar->update_label->textInteractionFlags(), Qt::LinksAccessibleByMouse);
    QVERIFY(m_bar->update_label->openExternalLinks());

    Browser browser;
    // https links go to browser.open instead of the desktop's browser, and the scope guard removes
    // the handler however the test ends.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const auto unset
        = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });

    m_bar->updateAvailable(QStringLiteral("1.1.0"));
    m_bar->resize(800, 30);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));

    QLabel *const label = m_bar->update_label;
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Tab);
    QTest::keyClick(label, Qt::Key_Return);
    QTest::keyClick(label, Qt::Key_Space);
    QVERIFY(browser.opened.isEmpty());

    // The label holds only the link, so its middle is on it.
    const QPoint onLink(label->contentsRect().left()
            + label->fontMetrics().horizontalAdvance(QStringLiteral("Version 1.1.0 available")) / 2,
        label->height() / 2);
    QTest::mouseClick(label, Qt::LeftButton, {}, onLink);
    // Opening may pass through the event loop, so the comparison retries for up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(browser.opened, QList<QUrl> { QUrl(Defaults::DOWNLOAD_PAGE) }, 5000);
}

void TestStatusBar::timedText_data()
{
    QTest::addColumn<std::function<void(StatusBar &)>>("show");
    QTest::addColumn<QString>("text");

    QTest::newRow("no update") << std::function<void(StatusBar &)>(&StatusBar::noUpdateAvailable)
                               << QStringLiteral("No update available");
    QTest::newRow("error") << std::function<void(StatusBar &)>([](StatusBar &bar) {
        bar.updateError();
    }) << QStringLiteral("Error checking for updates");
    QTest::newRow("error with its reason") << std::function<void(StatusBar &)>([](StatusBar &bar) {
        bar.updateError(QStringLiteral("Host not found"));
    }) << QStringLiteral("Error checking for updates: Host not found");
}

void TestStatusBar::timedText()
{
    QFETCH(std::function<void(StatusBar &)>, show);
    QFETCH(QString, text);

    // Shown over an earlier link, which it replaces.
    m_bar->updateAvailable(QStringLiteral("1.1.0"));
    show(*m_bar);
    QCOMPARE(m_bar->update_label->text(), text);

    QTimer *const timer = clearTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    // Single-shot, with 10 s to run.
    QCOMPARE(timer->intervalAsDuration(), 10000ms);

    // 200 ms later the text is still there.
    QTest::qWait(200);
    QCOMPARE(m_bar->update_label->text(), text);

    // Runs the timer out without waiting the 10 s, and the text is cleared.
    QVERIFY(runOutClearTimer());
    QCOMPARE(m_bar->update_label->text(), QString());
    QVERIFY(!timer->isActive());
}

void TestStatusBar::linkAfterATimedTextStays()
{
    m_bar->noUpdateAvailable();
    m_bar->updateAvailable(QStringLiteral("1.2.0rc1"));
    const QString link = m_bar->update_label->text();
    QVERIFY(link.contains(QStringLiteral("Version 1.2.0rc1 available")));

    // runOutClearTimer() also returns true for an inactive timer, so the check that counts is that
    // the link text is unchanged.
    QVERIFY(runOutClearTimer());
    QCOMPARE(m_bar->update_label->text(), link);
    QVERIFY(!clearTimer()->isActive());
}

void TestStatusBar::secondFailureRestartsTheTime()
{
    m_bar->updateError();
    QTimer *const timer = clearTimer();
    QVERIFY(timer);

    // After 3 s, about 7000 ms of the 10000 are left.
    QTest::qWait(3000);
    const int leftOfFirst = timer->remainingTime();
    m_bar->updateError();
    // The restart brings it back to about 10000 ms, more than before.
    const int leftOfSecond = timer->remainingTime();
    // The second failure gets its full time again; the first one's time is void.
    QVERIFY2(leftOfSecond > leftOfFirst,
        qPrintable(QStringLiteral("%1 ms left after the second, %2 ms before it")
                       .arg(leftOfSecond)
                       .arg(leftOfFirst)));
    QCOMPARE(m_bar->update_label->text(), QStringLiteral("Error checking for updates"));

    QVERIFY(runOutClearTimer());
    QCOMPARE(m_bar->update_label->text(), QString());
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
