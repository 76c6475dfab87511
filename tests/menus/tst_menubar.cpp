/*
 * Tests the menu bar and its presenter together: the entries, the signals they emit, settings
 * stored under src.presenters.MenuBarPresenter, debug logging, the manual link, the child windows,
 * and how icons and check boxes are drawn for each theme. For every test, init clears the settings
 * store that initTestCase moved into a temporary folder, then builds a fresh WorkingFolder holding
 * both licence files, a view, and a presenter over that view. cleanup tears these down in reverse
 * order and turns debug logging off. Several tests build a second view and presenter to show that
 * written settings are read back by a new instance.
 */
#include "DefaultIcons.h"
#include "Log.h"
#include "LogCapture.h"
#include "LogoInk.h"
#include "ModalDialogAnswer.h"
#include "NamedIcon.h"
#include "StrictTest.h"
#include "TestSettingsStore.h"
#include "Themes.h"
#include "WorkingFolder.h"
#include "presenters/MenuBarPresenter.h"
#include "util/Defaults.h"
#include "util/LoggingFunctions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <functional>

// These carry the category names of the main window and the console presenter, so the debug
// records logged here bear the names the log check looks for.
Q_LOGGING_CATEGORY(lcMainWindow, "src.MainWindow")
Q_LOGGING_CATEGORY(lcConsole, "src.presenters.PdConsolePresenter")

using ActionOf = std::function<QAction *(const MenuBar &)>;
using WindowOf = std::function<QWidget *(const MenuBarPresenter &)>;
using ButtonOf = std::function<QPushButton *(const MenuBarPresenter &)>;
using SignalOf = void (MenuBarPresenter::*)();
// Data-table columns hold functions that pick an action, window or button, and pointers to
// signals. These types are registered so QTest can store and fetch them in data rows.
Q_DECLARE_METATYPE(ActionOf)
Q_DECLARE_METATYPE(WindowOf)
Q_DECLARE_METATYPE(ButtonOf)
Q_DECLARE_METATYPE(SignalOf)

namespace {

QImage iconImage(const QIcon &icon)
{
    // Every icon is drawn at 32×32 and converted to one format, so two icons compare pixel for
    // pixel.
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Collects the licence windows currently visible, so a test can show that exactly one appears
// after either route to it.
QList<QWidget *> visibleLicenseWindows()
{
    QList<QWidget *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<LicenseDialog *>(widget) && widget->isVisible())
            shown << widget;
    return shown;
}

void applyTheme(const QString &theme)
{
    if (theme == QLatin1String("dark"))
        apply_dark_theme(*qApp);
    else
        apply_light_theme(*qApp);
}

// The pixels of the square at the entry's left end, where its check box is drawn,
// that stand out clearly from the menu's background.
int pixelsStandingOut(const QImage &image, const QRect &entry, const QColor &background)
{
    int count = 0;
    for (int y = entry.top(); y <= entry.bottom(); ++y) {
        // Scans a square as wide as the entry is high, starting at its left edge. An entry 24
        // pixels high starting at x = 4 covers columns 4 to 27.
        for (int x = entry.left(); x < entry.left() + entry.height(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The largest channel difference decides. Against a background of (240, 240, 240), a
            // pixel of (200, 230, 240) differs by 40 and is not counted, while (150, 150, 150)
            // differs by 90 and is.
            const int difference = std::max({ std::abs(pixel.red() - background.red()),
                std::abs(pixel.green() - background.green()),
                std::abs(pixel.blue() - background.blue()) });
            if (difference >= 60)
                ++count;
        }
    }
    return count;
}

} // namespace

// Records the addresses that the desktop would have opened in a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Every address passed to open, in the order received.
    QList<QUrl> opened;

public slots:
    // Must remain a slot named open, because setUrlHandler is given that name as a string.
    void open(const QUrl &url) { opened << url; }
};

class TestMenuBar : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menusHoldEveryEntry();
    void actionsEmitSignals_data();
    void actionsEmitSignals();
    void recordEntryPassesItsState();
    void readMenuConfig_data();
    void readMenuConfig();
    void updateOptionRoundTrips();
    void reconnectOptions_data();
    void reconnectOptions();
    void reconnectOptionsRoundTrip();
    void debugEntrySwitchesDebugRecords();
    void manualOpensInBrowser();
    void manualWithoutABrowserSaysSo();
    void recordEntrySaysItStopsWhileRecording();
    void colourEntryReloadsStoredColours();
    void closeChildWindowsClosesAll();
    void licenseButtonAndEntryShowOneWindow_data();
    void licenseButtonAndEntryShowOneWindow();
    void iconsFollowTheTheme_data();
    void iconsFollowTheTheme();
    void checkableEntriesShowTheirState_data();
    void checkableEntriesShowTheirState();

private:
    // Holds the store that initTestCase moved here, for the whole run.
    QTemporaryDir m_settingsDir;
    // Recreated by init for every test, so each test starts in a new working folder with fresh
    // licence files.
    std::unique_ptr<WorkingFolder> m_folder;
    std::unique_ptr<MenuBar> m_view;
    std::unique_ptr<MenuBarPresenter> m_presenter;
};

void TestMenuBar::initTestCase()
{
    QVERIFY(useTestSettingsStore(m_settingsDir));
}

void TestMenuBar::init()
{
    StrictTest::init();
    // Every test starts from an empty store, so values written by one test cannot steer the next.
    QSettings().clear();
    // The licence windows read their files at construction.
    m_folder = std::make_unique<WorkingFolder>();
    QVERIFY(m_folder->isValid());
    QVERIFY(m_folder->writeLicenses());
    m_view = std::make_unique<MenuBar>();
    m_presenter = std::make_unique<MenuBarPresenter>(m_view.get());
}

void TestMenuBar::cleanup()
{
    // The presenter goes first because it was built over the view's pointer. The folder goes last,
    // after the windows that read from it.
    m_presenter.reset();
    m_view.reset();
    m_folder.reset();
    // Switched back off in case a test turned debug logging on through the debug entry.
    Log::setDebug(false);
}

void TestMenuBar::menusHoldEveryEntry()
{
    const MenuBar &view = *m_view;
    QCOMPARE(view.contextMenuPolicy(), Qt::PreventContextMenu);
    const QList<QAction *> menus = view.actions();
    // Exactly three top-level menus, in the order File, View, Help.
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->menu(), view.file_menu);
    QCOMPARE(menus[1]->menu(), view.view_menu);
    QCOMPARE(menus[2]->menu(), view.help_menu);
    QCOMPARE(view.file_menu->title(), QStringLiteral("&File"));
    QCOMPARE(view.view_menu->title(), QStringLiteral("&View"));
    QCOMPARE(view.help_menu->title(), QStringLiteral("&Help"));

    // Each entry as "text | status tip", a separator as "-".
    const auto entries = [](const QMenu *menu) {
        QStringList list;
        for (const QAction *action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-")
                                           : action->text() + " | " + action->statusTip());
        return list;
    };
    QCOMPARE(entries(view.file_menu),
        QStringList({ "&Search for Tavrin Photodetectors | Search for connected Tavrin "
                      "Photodetectors over USB.",
            "&Open Recording… | Open a recording read-only, with its statistics, beside the "
            "console",
            "&Record to File… | Write every reading to a file as it arrives",
            "&Publish to MQTT Broker… | Send every reading to an MQTT broker as it arrives",
            "Reconnect &Automatically | When the detector goes away while measuring, wait for "
            "it and measure on",
            "Reconnect Time-out | How long to wait for a detector that went away", "-",
            "E&xit | Exit application" }));
    QCOMPARE(entries(view.view_menu),
        QStringList({ "Toggle Theme | Toggle between light and dark theme", "-",
            "Edit Plot Colours | Edit Plot Colours" }));
    QCOMPARE(entries(view.help_menu),
        QStringList({ "&User Manual | Open a browser to view the user manual", "-",
            "Check for Updates | Check for updates to the software",
            "Check for Updates on Startup | Set the software to automatically check for "
            "updates on startup",
            "-", "Enable Debug Logging | Toggle debug logging for the application", "-",
            "&View License | View the software license",
            "View &Third Party Licenses | View third party software licenses",
            "&About | View software information" }));

    QCOMPARE(view.exit_action->shortcut(), QKeySequence(QKeySequence::Quit));
    // Collected across all three menus in menu order, so the comparison also fixes the order and
    // the count of five.
    QList<const QAction *> checkable;
    for (const QMenu *menu : { view.file_menu, view.view_menu, view.help_menu })
        for (const QAction *action : menu->actions())
            if (action->isCheckable())
                checkable << action;
    QCOMPARE(checkable,
        QList<const QAction *>({ view.record_action, view.publish_action, view.reconnect_action,
            view.start_up_action, view.debug_action }));
    // The two option entries carry no icon, only their check box.
    QVERIFY(view.start_up_action->icon().isNull());
    QVERIFY(view.debug_action->icon().isNull());
    // Before the first theme change the Help icons take their filled form.
    const QColor colour = QApplication::palette().color(QPalette::ButtonText);
    // The dark variant of ABOUT_ICON, drawn in the palette's button text colour, is what the entry
    // shows until updateTheme is called.
    QCOMPARE(iconImage(view.about_action->icon()),
        iconImage(NamedIcon::icon(default_icons::ABOUT_ICON.dark, colour)));
}

void TestMenuBar::actionsEmitSignals_data()
{
    QTest::addColumn<ActionOf>("action");
    QTest::addColumn<SignalOf>("expected");

    QTest::newRow("search") << ActionOf([](const MenuBar &v) { return v.search_action; })
                            << SignalOf(&MenuBarPresenter::search_signal);
    QTest::newRow("exit") << ActionOf([](const MenuBar &v) { return v.exit_action; })
                          << SignalOf(&MenuBarPresenter::exit_signal);
    QTest::newRow("update") << ActionOf([](const MenuBar &v) { return v.update_action; })
                            << SignalOf(&MenuBarPresenter::update_signal);
    QTest::newRow("theme") << ActionOf([](const MenuBar &v) { return v.theme_action; })
                           << SignalOf(&MenuBarPresenter::theme_signal);
}

void TestMenuBar::actionsEmitSignals()
{
    QFETCH(ActionOf, action);
    QFETCH(SignalOf, expected);

    // Spies on all four signals, so the check below shows that the triggered entry emits its own
    // signal once and no other signal.
    const QList<SignalOf> all { &MenuBarPresenter::search_signal, &MenuBarPresenter::exit_signal,
        &MenuBarPresenter::update_signal, &MenuBarPresenter::theme_signal };
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (SignalOf signal : all)
        spies.push_back(std::make_unique<QSignalSpy>(m_presenter.get(), signal));

    action(*m_view)->trigger();

    for (qsizetype i = 0; i < all.size(); ++i)
        QCOMPARE(spies[size_t(i)]->count(), all[i] == expected ? 1 : 0);
}

void TestMenuBar::recordEntryPassesItsState()
{
    QSignalSpy recording(m_presenter.get(), &MenuBarPresenter::record_signal);
    m_view->record_action->trigger();
    m_view->record_action->trigger();
    QCOMPARE(recording.size(), 2);
    // The first trigger ticks the entry and passes true; the second unticks it and passes false.
    QCOMPARE(recording.at(0).first().toBool(), true);
    QCOMPARE(recording.at(1).first().toBool(), false);
}

void TestMenuBar::readMenuConfig_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");

    // Absent or 0 reads as off; 1 or any other number reads as on.
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("any other number") << QVariant(7) << true;
}

void TestMenuBar::readMenuConfig()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);

    if (stored.isValid())
        QSettings().setValue(
            QStringLiteral("src.presenters.MenuBarPresenter/update_on_startup"), stored);
    // Set to the opposite first, so a read that merely left the previous value in place would
    // fail.
    m_presenter->setUpdateOnStartup(!expected);

    QCOMPARE(m_presenter->readMenuConfig(), expected);
    QCOMPARE(m_view->start_up_action->isChecked(), expected);
    // Kept as an integer: 1 for on, 0 for off.
    QCOMPARE(m_presenter->getUpdateOnStartup(), expected ? 1 : 0);
}

void TestMenuBar::updateOptionRoundTrips()
{
    // The first trigger ticks the entry and the second unticks it, so both stored values, 1 and 0,
    // are written and read back.
    for (const bool checked : { true, false }) {
        m_view->start_up_action->trigger();
        QCOMPARE(m_view->start_up_action->isChecked(), checked);
        m_presenter->writeMenuConfig();
        QCOMPARE(
            QSettings().value(QStringLiteral("src.presenters.MenuBarPresenter/update_on_startup")),
            QVariant(checked ? 1 : 0));

        // A new view and presenter start unticked and take the stored value only through
        // readMenuConfig.
        MenuBar nextView;
        MenuBarPresenter next(&nextView);
        QVERIFY(!nextView.start_up_action->isChecked());
        QCOMPARE(next.readMenuConfig(), checked);
        QCOMPARE(nextView.start_up_action->isChecked(), checked);
    }
}

void TestMenuBar::reconnectOptions_data()
{
    QTest::addColumn<QVariant>("storedOn");
    QTest::addColumn<QVariant>("storedMinutes");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("minutes");

    // Minutes fall back to 10 when absent or not a number, and are held between 1 and 1440. For
    // example, 0 reads as 1 and 100000 as 1440.
    QTest::newRow("absent: off, ten minutes") << QVariant() << QVariant() << false << 10;
    QTest::newRow("on, an hour") << QVariant(1) << QVariant(60) << true << 60;
    QTest::newRow("off, a minute") << QVariant(0) << QVariant(1) << false << 1;
    QTest::newRow("no number: the default") << QVariant(1) << QVariant("soon") << true << 10;
    QTest::newRow("too short: a minute") << QVariant(1) << QVariant(0) << true << 1;
    QTest::newRow("too long: a day") << QVariant(1) << QVariant(100000) << true << 1440;
}

void TestMenuBar::reconnectOptions()
{
    QFETCH(QVariant, storedOn);
    QFETCH(QVariant, storedMinutes);
    QFETCH(bool, on);
    QFETCH(int, minutes);
    QSettings settings;
    if (storedOn.isValid())
        settings.setValue(
            QStringLiteral("src.presenters.MenuBarPresenter/reconnect_automatically"), storedOn);
    if (storedMinutes.isValid())
        settings.setValue(
            QStringLiteral("src.presenters.MenuBarPresenter/reconnect_timeout_min"), storedMinutes);
    settings.sync();

    // reconnect_signal fires during readMenuConfig only when the stored option turns reconnecting
    // on.
    QSignalSpy switched(m_presenter.get(), &MenuBarPresenter::reconnect_signal);
    m_presenter->readMenuConfig();
    QCOMPARE(m_presenter->reconnectAutomatically(), on);
    QCOMPARE(m_view->reconnect_action->isChecked(), on);
    QCOMPARE(m_presenter->reconnectTimeout(), std::chrono::minutes(minutes));
    QCOMPARE(m_view->reconnect_timeout_box->value(), minutes);
    QCOMPARE(switched.size(), on ? 1 : 0);
}

void TestMenuBar::reconnectOptionsRoundTrip()
{
    QSignalSpy switched(m_presenter.get(), &MenuBarPresenter::reconnect_signal);
    QSignalSpy timeouts(m_presenter.get(), &MenuBarPresenter::reconnect_timeout_signal);
    m_view->reconnect_action->trigger();
    // Setting the box emits one reconnect_timeout_signal, whose argument is std::chrono::minutes
    // of 25.
    m_view->reconnect_timeout_box->setValue(25);
    QCOMPARE(switched.size(), 1);
    QCOMPARE(switched.first().first().toBool(), true);
    QCOMPARE(timeouts.size(), 1);
    QCOMPARE(timeouts.first().first().value<std::chrono::minutes>(), std::chrono::minutes(25));
    m_presenter->writeMenuConfig();

    MenuBar nextView;
    MenuBarPresenter next(&nextView);
    QVERIFY(!nextView.reconnect_action->isChecked());
    // A new view starts at the 10-minute default until it reads the stored 25.
    QCOMPARE(nextView.reconnect_timeout_box->value(), 10);
    next.readMenuConfig();
    QVERIFY(nextView.reconnect_action->isChecked());
    QCOMPARE(nextView.reconnect_timeout_box->value(), 25);
}

void TestMenuBar::debugEntrySwitchesDebugRecords()
{
    LogCapture capture;
    QVERIFY(capture.isOpen());
    QVERIFY(!m_view->debug_action->isChecked());

    // Logged while debug logging is off, so it must not reach the captured log; the same holds for
    // "after".
    log_debug(lcMainWindow(), QStringLiteral("before"));
    m_view->debug_action->trigger();
    QVERIFY(m_view->debug_action->isChecked());
    log_debug(lcMainWindow(), QStringLiteral("while on, main window"));
    log_debug(lcConsole(), QStringLiteral("while on, console"));
    m_view->debug_action->trigger();
    QVERIFY(!m_view->debug_action->isChecked());
    log_debug(lcConsole(), QStringLiteral("after"));

    const QString log = capture.text();
    const qsizetype enabled = log.indexOf(QStringLiteral(
        " - src.presenters.MenuBarPresenter - INFO - Debug logging enabled: True\n"));
    const qsizetype onMain
        = log.indexOf(QStringLiteral(" - src.MainWindow - DEBUG - while on, main window\n"));
    const qsizetype onConsole = log.indexOf(
        QStringLiteral(" - src.presenters.PdConsolePresenter - DEBUG - while on, console\n"));
    const qsizetype disabled = log.indexOf(QStringLiteral(
        " - src.presenters.MenuBarPresenter - INFO - Debug logging enabled: False\n"));
    // The records must appear in this order: enabled, the two records from different categories,
    // then disabled.
    QVERIFY2(enabled >= 0 && onMain > enabled && onConsole > onMain && disabled > onConsole,
        qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("before")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("after")), qPrintable(log));
}

void TestMenuBar::manualOpensInBrowser()
{
    UrlRecorder browser;
    // Routes https addresses to the recorder's open slot instead of the desktop's browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");

    m_view->manual_action->trigger();

    // Removed before the check, so a failed comparison cannot leave the handler installed for
    // later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(browser.opened, QList<QUrl>({ QUrl(Defaults::MANUAL_PAGE) }));
}

void TestMenuBar::manualWithoutABrowserSaysSo()
{
    QList<QUrl> asked;
    // The opener reports failure by returning false, which makes the presenter log a warning and
    // show a message box.
    m_presenter->setUrlOpener([&asked](const QUrl &url) {
        asked << url;
        return false;
    });
    const QString page = QUrl(Defaults::MANUAL_PAGE).toString();
    QTest::ignoreMessage(
        QtWarningMsg, qPrintable(QStringLiteral("No browser could be started for %1").arg(page)));
    QString title;
    QString text;
    // Set up before the trigger, because the box appears while the trigger runs. It presses Ok and
    // records the box's title and text.
    const ModalDialogAnswer answer(
        ModalDialogAnswer::pressButton(QMessageBox::Ok, [&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
        }));

    m_view->manual_action->trigger();

    QVERIFY(answer.answered());
    QCOMPARE(asked, QList<QUrl>({ QUrl(Defaults::MANUAL_PAGE) }));
    QCOMPARE(title, MenuBarPresenter::manualTitle());
    QVERIFY2(
        text.startsWith(QStringLiteral("No web browser could be started to show the user manual.")),
        qPrintable(text));
    QVERIFY2(text.contains(page), qPrintable(text));
}

void TestMenuBar::recordEntrySaysItStopsWhileRecording()
{
    QAction *record = m_view->record_action;
    // Setting the checked state alone, without a trigger, changes the text and status tip.
    record->setChecked(true);
    QCOMPARE(record->text(), QStringLiteral("Stop &Recording"));
    QCOMPARE(record->statusTip(), QStringLiteral("Stop writing the readings to the file"));
    record->setChecked(false);
    QCOMPARE(record->text(), QStringLiteral("&Record to File…"));
    QCOMPARE(record->statusTip(), QStringLiteral("Write every reading to a file as it arrives"));
}

void TestMenuBar::colourEntryReloadsStoredColours()
{
    // Stored before the entry is chosen, because choosing it reloads the colours from the store.
    QSettings().setValue(
        QStringLiteral("plot_colours/dark_line_colour"), QStringLiteral("#123456"));
    // The same dialog object is checked after both triggers.
    SettingsDialog &dialog = *m_presenter->settings_view;

    m_view->colour_action->trigger();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.colour_view->dark_data_line->colour(), QStringLiteral("#123456"));

    // An unsaved edit is dropped when the entry is chosen again.
    dialog.colour_view->dark_data_line->setColour(QStringLiteral("#654321"));
    // The leading asterisk marks an unsaved edit.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("*Edit Plot Colours"));
    m_view->colour_action->trigger();

    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.colour_view->dark_data_line->colour(), QStringLiteral("#123456"));
    // Reloading also removes the asterisk and clears the changed mark.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Plot Colours"));
    QVERIFY(!dialog.colour_view->changed);
}

void TestMenuBar::closeChildWindowsClosesAll()
{
    const MenuBarPresenter &presenter = *m_presenter;
    const QList<QWidget *> windows { presenter.license_view.get(), presenter.third_party_view.get(),
        presenter.about_view.get(), presenter.settings_view.get() };
    // All four windows are top-level, with no parent widget.
    for (const QWidget *window : windows)
        QVERIFY(!window->parentWidget());

    m_view->license_action->trigger();
    m_view->third_party_action->trigger();
    m_view->about_action->trigger();
    m_view->colour_action->trigger();
    for (const QWidget *window : windows)
        QVERIFY(window->isVisible());

    m_presenter->closeChildWindows();
    for (const QWidget *window : windows)
        QVERIFY(!window->isVisible());

    // Again, with every window already closed.
    m_presenter->closeChildWindows();
    for (const QWidget *window : windows)
        QVERIFY(!window->isVisible());
}

void TestMenuBar::licenseButtonAndEntryShowOneWindow_data()
{
    QTest::addColumn<ButtonOf>("button");
    QTest::addColumn<ActionOf>("action");
    QTest::addColumn<WindowOf>("window");

    QTest::newRow("own licence") << ButtonOf([](const MenuBarPresenter &p) {
        return p.about_view->license_button;
    }) << ActionOf([](const MenuBar &v) {
        return v.license_action;
    }) << WindowOf([](const MenuBarPresenter &p) { return p.license_view.get(); });
    QTest::newRow("third party licences")
        << ButtonOf([](const MenuBarPresenter &p) { return p.about_view->third_party_button; })
        << ActionOf([](const MenuBar &v) { return v.third_party_action; })
        << WindowOf([](const MenuBarPresenter &p) { return p.third_party_view.get(); });
}

void TestMenuBar::licenseButtonAndEntryShowOneWindow()
{
    QFETCH(ButtonOf, button);
    QFETCH(ActionOf, action);
    QFETCH(WindowOf, window);

    m_view->about_action->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(m_presenter->about_view.get()));
    // The button in the about window shows its licence window, and that window is the only licence
    // window visible.
    QTest::mouseClick(button(*m_presenter), Qt::LeftButton);
    QCOMPARE(visibleLicenseWindows(), QList<QWidget *>({ window(*m_presenter) }));

    // Choosing the matching menu entry shows the same window again rather than a second one.
    action(*m_view)->trigger();
    QCOMPARE(visibleLicenseWindows(), QList<QWidget *>({ window(*m_presenter) }));
}

void TestMenuBar::iconsFollowTheTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("otherTheme");

    QTest::newRow("dark") << QStringLiteral("dark") << QStringLiteral("light");
    QTest::newRow("light") << QStringLiteral("light") << QStringLiteral("dark");
}

void TestMenuBar::iconsFollowTheTheme()
{
    QFETCH(QString, theme);
    QFETCH(QString, otherTheme);
    using namespace default_icons;

    // Switching to the other theme first makes the checked icons the result of a real change. Both
    // the application palette and the presenter are told each time.
    applyTheme(otherTheme);
    m_presenter->updateTheme(otherTheme);
    applyTheme(theme);
    m_presenter->updateTheme(theme);

    // Icons are drawn in the button text colour of the palette now applied.
    const QColor colour = QApplication::palette().color(QPalette::ButtonText);
    QCOMPARE(m_view->icon_colour, colour);
    const MenuBar &v = *m_view;
    // The palette glyph comes from Material Design Icons and is the same in both themes; only the
    // Help icons use forTheme.
    const QList<std::pair<QAction *, GlyphName>> expected {
        { v.search_action, SEARCH_ICON },
        { v.exit_action, EXIT_ICON },
        { v.theme_action, THEME_ICON },
        { v.colour_action, { IconFont::MaterialDesignIcons, "palette" } },
        { v.update_action, SOFTWARE_UPDATE_ICON },
        { v.manual_action, MANUAL_ICON.forTheme(theme) },
        { v.license_action, LICENSE_ICON.forTheme(theme) },
        { v.third_party_action, THIRD_PARTY_ICON.forTheme(theme) },
        { v.about_action, ABOUT_ICON.forTheme(theme) },
    };
    for (const auto &[action, glyph] : expected)
        QVERIFY2(iconImage(action->icon()) == iconImage(NamedIcon::icon(glyph, colour)),
            qPrintable(action->text()));
    // The Help icons really change form: the other theme's glyph no longer matches.
    QVERIFY(iconImage(v.manual_action->icon())
        != iconImage(NamedIcon::icon(MANUAL_ICON.forTheme(otherTheme), colour)));

    // The about window's logo follows too.
    const QColor logoFill = theme == QLatin1String("dark") ? QColor(Qt::white) : QColor(0x39499C);
    // More than 100 pixels in the theme's fill colour, at the renderer's default size.
    QVERIFY(pixelsOf(renderLogo(*m_presenter->about_view->svg_logo), logoFill) > 100);
}

void TestMenuBar::checkableEntriesShowTheirState_data()
{
    QTest::addColumn<QString>("theme");

    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

// The Help menu as drawn, with one checkable entry unticked and one ticked: each shows
// a box, and the ticked one its mark besides.
void TestMenuBar::checkableEntriesShowTheirState()
{
    QFETCH(QString, theme);
    applyTheme(theme);
    // Set directly, one unticked and one ticked, so each entry draws its own state.
    m_view->start_up_action->setChecked(false);
    m_view->debug_action->setChecked(true);
    QMenu *menu = m_view->help_menu;
    // Polished and sized so the action geometries and the drawn image are settled without showing
    // the menu.
    menu->ensurePolished();
    menu->adjustSize();

    const QImage image = menu->grab().toImage();
    const QRect unticked = menu->actionGeometry(m_view->start_up_action);
    const QRect ticked = menu->actionGeometry(m_view->debug_action);
    // The entry's far right holds neither text nor box.
    const QColor background = image.pixelColor(unticked.right() - 2, unticked.center().y());
    const int box = pixelsStandingOut(image, unticked, background);
    const int boxAndMark = pixelsStandingOut(image, ticked, background);

    // At least 20 pixels must stand out for a visible box, and the ticked entry needs at least 10
    // more for its mark.
    QVERIFY2(box >= 20, qPrintable(QStringLiteral("unticked box: %1 pixels").arg(box)));
    QVERIFY2(boxAndMark >= box + 10,
        qPrintable(QStringLiteral("ticked: %1 pixels, unticked: %2").arg(boxAndMark).arg(box)));
}

QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
