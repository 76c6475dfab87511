/*
 * Tests the start-up error hook end to end. An error thrown in a timer, on the GUI thread or on a
 * worker thread, must open a modal error dialog on the GUI thread and write a traceback to the
 * log, and the event loop must keep running afterwards. closeNextDialog polls for that dialog,
 * records what it showed and accepts it, so each test can read the texts after the modal loop
 * returns. The last test checks how a palette picks the light or dark theme.
 */
#include "Application.h"
#include "InvalidValueError.h"
#include "Log.h"
#include "Startup.h"
#include "StrictTest.h"
#include "util/Defaults.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

// The error hook is installed the way start-up installs it: as the handler of
// whatever escapes an event handler of the real application object.
class TestErrorHook : public StrictTest
{
    Q_OBJECT

private slots:
    void escapedErrorShowsTheDialogAndTheProgramGoesOn();
    void emptyReportHasNoDetails();
    void errorInAnotherThreadShowsTheDialogInTheGuiThread();
    void equalLightnessStartsDark_data();
    void equalLightnessStartsDark();
};

namespace {

// Filled from the message box once it appears; seen marks that one appeared.
struct SeenDialog
{
    QString title;
    QString text;
    QString details;
    bool seen = false;
};

// Closes the next modal dialog once it is up, remembering what it showed.
void closeNextDialog(SeenDialog &seen)
{
    // A zero timer that re-arms itself on each event-loop pass until a modal QMessageBox is up.
    // Accepting the box ends its modal loop so the test continues.
    QTimer::singleShot(0, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            closeNextDialog(seen);
            return;
        }
        seen = { box->windowTitle(), box->text(), box->detailedText(), true };
        box->accept();
    });
}

} // namespace

void TestErrorHook::escapedErrorShowsTheDialogAndTheProgramGoesOn()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("hook.log"));
    QVERIFY(Log::open(logPath, false));

    SeenDialog seen;
    closeNextDialog(seen);
    // Thrown from a timer slot, so it escapes an event handler and reaches the hook.
    QTimer::singleShot(0,
        [] { throw InvalidValueError(QStringLiteral("Scale must be a float between 0 and 1.")); });
    bool carriedOn = false;
    // Fires only if the event loop keeps running after the error, which shows the program goes on.
    QTimer::singleShot(50, [&carriedOn] { carriedOn = true; });

    QTRY_VERIFY_WITH_TIMEOUT(carriedOn, 10000);
    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Tavrin Velmora Error"));
    // The dialog names Defaults::LOG_PATH() in native separators, not the temporary path given to
    // Log::open.
    QCOMPARE(seen.text,
        QStringLiteral("Tavrin Velmora has encountered an unexpected error.\n"
                       "It has been logged in %1")
            .arg(QDir::toNativeSeparators(Defaults::LOG_PATH())));
    QVERIFY(seen.details.contains(
        QStringLiteral("InvalidValueError: Scale must be a float between 0 and 1.")));

    Log::close();
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The traceback is logged as an ERROR record under the root logger.
    QVERIFY(text.contains(QStringLiteral(" - root - ERROR - Traceback")));
    QVERIFY(text.contains(
        QStringLiteral("InvalidValueError: Scale must be a float between 0 and 1.\n")));
}

void TestErrorHook::emptyReportHasNoDetails()
{
    SeenDialog seen;
    closeNextDialog(seen);
    // Called directly, the hook shows the dialog before it returns, so the poll runs inside its
    // modal loop and seen is already set.
    Startup::except_hook(ErrorInfo());
    QVERIFY(seen.seen);
    QVERIFY(seen.details.isEmpty());
    QVERIFY(seen.text.contains(QDir::toNativeSeparators(Defaults::LOG_PATH())));
}

void TestErrorHook::errorInAnotherThreadShowsTheDialogInTheGuiThread()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("hook.log"));
    QVERIFY(Log::open(logPath, false));
    QThread worker;
    QObject context;
    context.moveToThread(&worker);
    worker.start();

    SeenDialog seen;
    closeNextDialog(seen);
    QThread *failedIn = nullptr;
    // The context object lives in the worker, so the lambda runs and throws on that thread.
    QTimer::singleShot(0, &context, [&failedIn] {
        failedIn = QThread::currentThread();
        throw InvalidValueError(QStringLiteral("failed off the GUI thread"));
    });

    QTRY_VERIFY_WITH_TIMEOUT(seen.seen, 10000);
    QCOMPARE(failedIn, &worker);
    QVERIFY(seen.details.contains(QStringLiteral("InvalidValueError: failed off the GUI thread")));
    // The worker is stopped before the log is closed.
    worker.quit();
    QVERIFY(worker.wait(10000));
    Log::close();
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll())
                .contains(QStringLiteral("InvalidValueError: failed off the GUI thread\n")));
}

void TestErrorHook::equalLightnessStartsDark_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("light");
    QTest::newRow("dark text on light windows") << QColor("#151617") << QColor("#EBEEF7") << true;
    QTest::newRow("light text on dark windows") << QColor("#DDDDDE") << QColor("#353535") << false;
    QTest::newRow("equal lightness") << QColor("#808080") << QColor("#808080") << false;
}

void TestErrorHook::equalLightnessStartsDark()
{
    QFETCH(QColor, text);
    QFETCH(QColor, window);
    QFETCH(bool, light);
    QPalette palette;
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, window);
    // True only when the text is darker than the window; equal lightness starts dark.
    QCOMPARE(Startup::prefersLightTheme(palette), light);
}

int main(int argc, char **argv)
{
    // The hook is handed to the application object here, as start-up does.
    Application app(argc, argv, &Startup::except_hook);
    TestErrorHook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorhook.moc"
