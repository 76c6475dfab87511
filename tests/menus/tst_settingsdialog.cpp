/*
 * Tests a settings dialog that shows four plot colours from the "plot_colours" group of QSettings,
 * lets them be edited or restored to defaults, and writes them back on Save. initTestCase points
 * QSettings at a temporary folder and init clears it before each test, so every test starts from
 * an empty store. The helpers read and write that group directly, so a test can seed stored values
 * before loadSettings() and check afterwards exactly what Save wrote. shownColours() reads the
 * four colour widgets in a fixed order that the expected lists follow. Tests that click Restore
 * call answerQuestion first, because the click only returns once the question box's own modal loop
 * has ended.
 */
#include "StrictTest.h"
#include "TestSettingsStore.h"
#include "views/SettingsDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Copies what the question box showed, so the test can check it after the box has closed and its
// widgets are gone.
struct QuestionSeen
{
    QString title;
    QString text;
    // True when the box's default button is its No button, so Enter on the box would decline.
    bool defaultIsNo = false;
};

// Presses key on the message box as soon as it is open. The single-shot timer fires
// inside the box's own event loop; it looks again until the box shows, for at most
// ten seconds.
void answerQuestion(
    Qt::Key key, QuestionSeen *seen, QDeadlineTimer deadline = QDeadlineTimer(10000))
{
    QTimer::singleShot(10, [key, seen, deadline] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // The same deadline is passed to each retry, so the ten seconds bound all attempts
            // together; once it expires no key is sent and *seen keeps its default values.
            if (!deadline.hasExpired())
                answerQuestion(key, seen, deadline);
            return;
        }
        *seen = { box->windowTitle(), box->text(),
            box->defaultButton() == box->button(QMessageBox::No) };
        // The fields are read before the key press, because the press closes the box.
        QTest::keyClick(box, key);
    });
}

// Reads every key in the group as text; an empty map means nothing has been written since init()
// cleared the store.
QMap<QString, QString> storedColours()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("plot_colours"));
    QMap<QString, QString> colours;
    for (const QString &key : settings.childKeys())
        colours.insert(key, settings.value(key).toString());
    return colours;
}

// Writes only the given keys and leaves any others in the group as they are; tests use it to seed
// the store before the dialog loads.
void storeColours(const QMap<QString, QString> &colours)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("plot_colours"));
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// The order is dark line, dark cross, light line, light cross, which differs from the key order of
// the maps below, so the expected lists are written in this order.
QStringList shownColours(const SettingsDialog &dialog)
{
    const ColourSettingsArea *area = dialog.colour_view;
    return { area->dark_data_line->colour(), area->dark_cross->colour(),
        area->light_data_line->colour(), area->light_cross->colour() };
}

// Keyed by the stored setting names, so it can be passed to storeColours() and compared with
// storedColours().
const QMap<QString, QString> CUSTOM_COLOURS {
    { QStringLiteral("dark_line_colour"), QStringLiteral("#112233") },
    { QStringLiteral("light_line_colour"), QStringLiteral("#445566") },
    { QStringLiteral("dark_cross_colour"), QStringLiteral("#778899") },
    { QStringLiteral("light_cross_colour"), QStringLiteral("#AABBCC") },
};

// What Save writes for the untouched colours: editThenSaveWritesAllKeysInUpperCase expects all
// four keys, not just the edited one.
const QMap<QString, QString> DEFAULT_COLOURS {
    { QStringLiteral("dark_line_colour"), QStringLiteral("#418FDE") },
    { QStringLiteral("light_line_colour"), QStringLiteral("#39499C") },
    { QStringLiteral("dark_cross_colour"), QStringLiteral("#FFB900") },
    { QStringLiteral("light_cross_colour"), QStringLiteral("#A5113F") },
};

// As shownColours() lists them.
const QStringList DEFAULTS_SHOWN { "#418FDE", "#FFB900", "#39499C", "#A5113F" };

// The plain title while nothing is pending; the tests expect the starred form after an edit or a
// restore.
const QString TITLE = QStringLiteral("Edit Plot Colours");
const QString STARRED = QStringLiteral("*Edit Plot Colours");

} // namespace

class TestSettingsDialog : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void emptyStoreShowsDefaults();
    void storedColoursAreShown();
    void saveStraightAfterOpeningWritesNothing();
    void editThenSaveWritesAllKeysInUpperCase();
    void resetAnsweredNoOnlyStarsTheTitle();
    void resetAnsweredYesOnDefaultsStillSaves();
    void resetAnsweredYesRestoresDefaults();
    void escapeCloses_data();
    void escapeCloses();
    void cannotShrinkBelowMinimum();
    void badStoredColourFallsBack_data();
    void badStoredColourFallsBack();

private:
    // Kept for the whole test case, because the settings store lives inside this folder.
    QTemporaryDir m_settingsDir;
};

void TestSettingsDialog::initTestCase()
{
    // A failure here stops the whole test case, so no test can run against the real user settings.
    QVERIFY(useTestSettingsStore(m_settingsDir));
}

void TestSettingsDialog::init()
{
    StrictTest::init();
    // Cleared before every test, so values saved by an earlier test cannot leak into the next.
    QSettings().clear();
}

void TestSettingsDialog::emptyStoreShowsDefaults()
{
    SettingsDialog dialog;
    // With nothing stored, loading falls back to the defaults without marking anything as changed.
    dialog.loadSettings();

    QCOMPARE(shownColours(dialog), DEFAULTS_SHOWN);
    QCOMPARE(dialog.windowTitle(), TITLE);
    QVERIFY(!dialog.colour_view->changed);
}

void TestSettingsDialog::storedColoursAreShown()
{
    storeColours(CUSTOM_COLOURS);
    SettingsDialog dialog;
    dialog.loadSettings();

    // Same values as CUSTOM_COLOURS, listed in shownColours() order.
    QCOMPARE(shownColours(dialog), QStringList({ "#112233", "#778899", "#445566", "#AABBCC" }));
    QCOMPARE(dialog.windowTitle(), TITLE);
    QVERIFY(!dialog.colour_view->changed);
}

void TestSettingsDialog::saveStraightAfterOpeningWritesNothing()
{
    SettingsDialog dialog;
    dialog.loadSettings();
    QSignalSpy saved(&dialog, &SettingsDialog::save_signal);
    QVERIFY(saved.isValid());

    // Save with no change must write nothing, emit no save_signal and leave the title plain.
    QTest::mouseClick(dialog.save_btn, Qt::LeftButton);

    QVERIFY(storedColours().isEmpty());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(dialog.windowTitle(), TITLE);
}

void TestSettingsDialog::editThenSaveWritesAllKeysInUpperCase()
{
    SettingsDialog dialog;
    dialog.loadSettings();
    // The dialog is shown and activated because keyClicks goes to the focused widget, and focus
    // only settles in an active window.
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy saved(&dialog, &SettingsDialog::save_signal);
    QVERIFY(saved.isValid());

    ColourSpinBox *field = dialog.colour_view->light_cross->spin_box;
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // Selecting all makes the typed text replace the old colour instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12ab9f"));
    QTest::keyClick(field, Qt::Key_Enter);
    QCOMPARE(dialog.windowTitle(), STARRED);
    QVERIFY(dialog.colour_view->changed);

    // Saving writes all four keys and clears both the star and the changed flag.
    QTest::mouseClick(dialog.save_btn, Qt::LeftButton);

    QMap<QString, QString> expected = DEFAULT_COLOURS;
    expected[QStringLiteral("light_cross_colour")] = QStringLiteral("#12AB9F");
    QCOMPARE(storedColours(), expected);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(dialog.windowTitle(), TITLE);
    QVERIFY(!dialog.colour_view->changed);
}

void TestSettingsDialog::resetAnsweredNoOnlyStarsTheTitle()
{
    storeColours(CUSTOM_COLOURS);
    SettingsDialog dialog;
    dialog.loadSettings();
    dialog.show();
    QSignalSpy saved(&dialog, &SettingsDialog::save_signal);
    QVERIFY(saved.isValid());

    QuestionSeen seen;
    // Armed before the click, because mouseClick does not return until the question box's modal
    // loop has ended.
    answerQuestion(Qt::Key_N, &seen);
    QTest::mouseClick(dialog.restore_btn, Qt::LeftButton);

    QCOMPARE(seen.title, QStringLiteral("Restore Defaults?"));
    QCOMPARE(seen.text, QStringLiteral("Reset all settings to their default values?"));
    // The question defaults to No, so Enter on the box would leave the colours untouched.
    QVERIFY(seen.defaultIsNo);
    // Declining still stars the title, even though changed stays false and the custom colours
    // remain shown.
    QCOMPARE(dialog.windowTitle(), STARRED);
    QVERIFY(!dialog.colour_view->changed);
    QCOMPARE(shownColours(dialog), QStringList({ "#112233", "#778899", "#445566", "#AABBCC" }));

    // The starred title alone is not enough to save: nothing new is written and save_signal is not
    // emitted, though the star is cleared.
    QTest::mouseClick(dialog.save_btn, Qt::LeftButton);
    QCOMPARE(storedColours(), CUSTOM_COLOURS);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(dialog.windowTitle(), TITLE);
}

void TestSettingsDialog::resetAnsweredYesOnDefaultsStillSaves()
{
    SettingsDialog dialog;
    dialog.loadSettings();
    dialog.show();
    QSignalSpy saved(&dialog, &SettingsDialog::save_signal);
    QVERIFY(saved.isValid());

    QuestionSeen seen;
    answerQuestion(Qt::Key_Y, &seen);
    QTest::mouseClick(dialog.restore_btn, Qt::LeftButton);
    QCOMPARE(dialog.windowTitle(), STARRED);
    // A confirmed restore sets changed even when the colours already were the defaults.
    QVERIFY(dialog.colour_view->changed);

    QTest::mouseClick(dialog.save_btn, Qt::LeftButton);

    // So Save writes all four default values into the empty store and emits save_signal once.
    QCOMPARE(storedColours(), DEFAULT_COLOURS);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(dialog.windowTitle(), TITLE);
}

void TestSettingsDialog::resetAnsweredYesRestoresDefaults()
{
    storeColours(CUSTOM_COLOURS);
    SettingsDialog dialog;
    dialog.loadSettings();
    dialog.show();

    QuestionSeen seen;
    answerQuestion(Qt::Key_Y, &seen);
    QTest::mouseClick(dialog.restore_btn, Qt::LeftButton);

    QCOMPARE(shownColours(dialog), DEFAULTS_SHOWN);
    QCOMPARE(dialog.windowTitle(), STARRED);
    // Nothing is written until Save.
    QCOMPARE(storedColours(), CUSTOM_COLOURS);
}

void TestSettingsDialog::escapeCloses_data()
{
    QTest::addColumn<bool>("fieldFocused");

    // Escape must close the dialog both from the dialog itself and from a colour field that holds
    // focus.
    QTest::newRow("window focused") << false;
    QTest::newRow("colour field focused") << true;
}

void TestSettingsDialog::escapeCloses()
{
    QFETCH(bool, fieldFocused);

    SettingsDialog dialog;
    dialog.loadSettings();
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // dark_cross is one colour field; the row picks either it or the dialog as the target for the
    // key.
    QWidget *target = dialog.colour_view->dark_cross->spin_box;
    if (!fieldFocused)
        target = &dialog;
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());

    QTest::keyClick(target, Qt::Key_Escape);

    // Waited for, because closing can finish after keyClick returns.
    QTRY_VERIFY(!dialog.isVisible());
}

void TestSettingsDialog::cannotShrinkBelowMinimum()
{
    SettingsDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // A size below the minimum; QTRY allows for the window system applying the change late.
    dialog.resize(100, 80);

    // The dialog is clamped to 300 by 250.
    QTRY_COMPARE(dialog.size(), QSize(300, 250));
}

void TestSettingsDialog::badStoredColourFallsBack_data()
{
    QTest::addColumn<QVariant>("stored");

    // Each row is an invalid stored value: bad digits, a name, empty text, wrong digit counts, a
    // sign, or a value that is not text at all.
    QTest::newRow("not hexadecimal") << QVariant(QStringLiteral("#GGHHII"));
    QTest::newRow("a colour name") << QVariant(QStringLiteral("red"));
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("five digits") << QVariant(QStringLiteral("#12345"));
    QTest::newRow("seven digits") << QVariant(QStringLiteral("#1234567"));
    QTest::newRow("sign") << QVariant(QStringLiteral("#-12345"));
    QTest::newRow("a number") << QVariant(123456);
}

void TestSettingsDialog::badStoredColourFallsBack()
{
    QFETCH(QVariant, stored);

    QMap<QString, QString> colours = CUSTOM_COLOURS;
    // This key is removed from the seed and written on its own, so the QVariant is stored as is,
    // including the non-string row.
    colours.remove(QStringLiteral("light_line_colour"));
    storeColours(colours);
    QSettings().setValue(QStringLiteral("plot_colours/light_line_colour"), stored);
    // The warning names the key and reports the fallback in lower case; ignoreMessage also makes
    // the test fail if that warning never appears.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("light_line_colour .* is not a colour; using #39499c")));

    SettingsDialog dialog;
    dialog.loadSettings();

    // The keys after the bad one are read as well.
    QCOMPARE(shownColours(dialog), QStringList({ "#112233", "#778899", "#39499C", "#AABBCC" }));
    // Falling back neither stars the title nor marks the colours as changed.
    QCOMPARE(dialog.windowTitle(), TITLE);
    QVERIFY(!dialog.colour_view->changed);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
