/*
 * Tests the main toolbar view. Each test function gets a fresh toolbar built under the dark theme
 * and checks its layout, texts, item data, enabled arrangements, or its reactions to checked state
 * and theme. Icons are compared as 32×32 ARGB32 images against glyphs drawn afresh through
 * NamedIcon in the view's icon colour, so a wrong glyph, font or colour shows up as a different
 * image. Data-driven tests name controls through toolbar_controls, which keeps table rows readable
 * and failures legible.
 */
#include "BoundedSpinBox.h"
#include "NamedIcon.h"
#include "StrictTest.h"
#include "Themes.h"
#include "ToolBarControls.h"
#include "views/MainToolBar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using ThemeFunction = std::function<void(QApplication &)>;

QApplication &application()
{
    // QTEST_MAIN creates a QApplication for this widget test, so the cast finds one.
    return *qobject_cast<QApplication *>(QCoreApplication::instance());
}

QImage iconImage(const QIcon &icon)
{
    // A fixed size and pixel format make two renderings comparable pixel by pixel with ==.
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage glyphImage(IconFont font, const QString &glyph, const QColor &colour)
{
    return iconImage(NamedIcon::icon(font, glyph, colour));
}

// The colours of the fully covered pixels; anti-aliased edges are left out.
QSet<QRgb> solidColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only opaque pixels count, so a glyph drawn in one colour yields exactly one entry.
            if (qAlpha(pixel) == 255)
                colours << pixel;
        }
    }
    return colours;
}

} // namespace

class TestMainToolBar : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsStandInOrder();
    void textsAndTips_data();
    void textsAndTips();
    void precisionItemsCarryTheLevel();
    void baselineField();
    void refusesContextMenus();
    void startsDisconnected();
    void arrangements_data();
    void arrangements();
    void connectTextFollowsCheckedState();
    void toggleIconsFollowCheckedState_data();
    void toggleIconsFollowCheckedState();
    void tempCompTipSaysOnOrOff();
    void viewReactsBeforeLaterConnections();
    void themeChangeRedrawsEveryIcon_data();
    void themeChangeRedrawsEveryIcon();

private:
    std::unique_ptr<MainToolBar> m_view;
};

void TestMainToolBar::initTestCase()
{
    // Points the standard locations at test directories, so nothing written there reaches the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestMainToolBar::init()
{
    // Called first, so the warning check is in force before the view is built.
    StrictTest::init();
    apply_dark_theme(application());
    // A fresh view for each test function keeps checked and enabled states from carrying over
    // between tests.
    m_view = std::make_unique<MainToolBar>();
}

void TestMainToolBar::cleanup()
{
    m_view.reset();
}

void TestMainToolBar::controlsStandInOrder()
{
    QStringList layout;
    // Separators become "|", the listed widget types go by their most derived class name (so a
    // subclass such as AddressBox shows its own name), and plain actions go by their text.
    for (QAction *action : m_view->actions()) {
        if (action->isSeparator()) {
            layout << "|";
            continue;
        }
        QObject *control = m_view->widgetForAction(action);
        if (qobject_cast<QLabel *>(control) || qobject_cast<QComboBox *>(control)
            || qobject_cast<BoundedSpinBox *>(control))
            layout << control->metaObject()->className();
        else
            layout << action->text();
    }

    QCOMPARE(layout,
        QStringList({ "&Search for Tavrin Photodetectors", "AddressBox",
            "&Connect to the selected photodetector", "|", "QLabel", "QComboBox", "|", "QLabel",
            "BoundedSpinBox", "Automatically set the baseline to zero the reading.", "|",
            "Toggle temperature compensation", "|", "Run", "|" }));
    // Indexes count the separators too: 1 is the address box, 4 and 5 are the precision pair, and
    // 7 and 8 are the baseline pair.
    QCOMPARE(m_view->widgetForAction(m_view->actions().at(1)), m_view->address_box);
    QCOMPARE(m_view->widgetForAction(m_view->actions().at(4)), m_view->precision_label);
    QCOMPARE(m_view->widgetForAction(m_view->actions().at(5)), m_view->precision_box);
    QCOMPARE(m_view->widgetForAction(m_view->actions().at(7)), m_view->baseline_label);
    QCOMPARE(m_view->widgetForAction(m_view->actions().at(8)), m_view->baseline_spinbox);
}

void TestMainToolBar::textsAndTips_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<QString>("toolTip");

    // Each label and its box share the same tips, so one string serves both rows.
    const QString precisionTip = "Select the precision of the photodetector. Higher precision "
                                 "gives more accurate but slower measurements.";
    const QString baselineTip = "Adjust the baseline of the photodetector readings.";
    const QString autoBaseline = "Automatically set the baseline to zero the reading.";

    QTest::newRow("search") << "search_action"
                            << "&Search for Tavrin Photodetectors"
                            << "Search for connected Tavrin Photodetectors over USB."
                            << "Search for Tavrin Photodetectors";
    QTest::newRow("connect") << "connect_action"
                             << "&Connect to the selected photodetector"
                             << "Connect to the selected photodetector."
                             << "Connect to the selected photodetector";
    // The label text is compared exactly, leading and trailing spaces included.
    QTest::newRow("precision label") << "precision_label"
                                     << "  Precision: " << precisionTip << precisionTip;
    QTest::newRow("precision box") << "precision_box" << QString() << precisionTip << precisionTip;
    QTest::newRow("baseline label") << "baseline_label"
                                    << "  Baseline Adjustment: " << baselineTip << baselineTip;
    QTest::newRow("baseline box") << "baseline_spinbox" << QString() << baselineTip << baselineTip;
    QTest::newRow("auto baseline")
        << "auto_baseline_action" << autoBaseline << autoBaseline << autoBaseline;
    QTest::newRow("temperature compensation") << "temp_comp_action"
                                              << "Toggle temperature compensation"
                                              << "Toggle temperature compensation."
                                              << "Toggle temperature compensation (now off)";
    QTest::newRow("run") << "run_action"
                         << "Run"
                         << "Start or stop measurement."
                         << "Run";
    // The address box has no tips at all.
    QTest::newRow("address box") << "address_box" << QString() << QString() << QString();
}

void TestMainToolBar::textsAndTips()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, statusTip);
    QFETCH(QString, toolTip);
    QObject *object = toolbar_controls::member(*m_view, control);
    QVERIFY(object);

    // Actions are checked through the QAction API and widgets through the QWidget API. Only labels
    // have a text to compare, so the empty text column of the box rows is never read.
    if (const auto *action = qobject_cast<QAction *>(object)) {
        QCOMPARE(action->text(), text);
        QCOMPARE(action->statusTip(), statusTip);
        QCOMPARE(action->toolTip(), toolTip);
        return;
    }
    const auto *widget = qobject_cast<QWidget *>(object);
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        QCOMPARE(label->text(), text);
    QCOMPARE(widget->statusTip(), statusTip);
    QCOMPARE(widget->toolTip(), toolTip);
}

void TestMainToolBar::precisionItemsCarryTheLevel()
{
    const QComboBox &box = *m_view->precision_box;
    QCOMPARE(box.count(), 3);
    // Items run from high to low precision, and each carries its level, 3 down to 1, as item data.
    const QList<std::pair<QString, int>> items { { "High", 3 }, { "Medium", 2 }, { "Low", 1 } };
    for (int index = 0; index < items.size(); ++index) {
        QCOMPARE(box.itemText(index), items.at(index).first);
        QCOMPARE(box.itemData(index), QVariant(items.at(index).second));
    }
    // High is selected at the start, and the address list starts empty.
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(m_view->address_box->count(), 0);
    QCOMPARE(m_view->address_box->accessibleName(), "Address Box");
}

void TestMainToolBar::baselineField()
{
    const BoundedSpinBox &box = *m_view->baseline_spinbox;
    // Range ±10000 in steps of 1, starting at 0. Without keyboard tracking, typed digits take
    // effect only when editing finishes.
    QCOMPARE(box.minimum(), -10000);
    QCOMPARE(box.maximum(), 10000);
    QCOMPARE(box.singleStep(), 1);
    QCOMPARE(box.value(), 0);
    QVERIFY(!box.keyboardTracking());
}

void TestMainToolBar::refusesContextMenus()
{
    QCOMPARE(m_view->contextMenuPolicy(), Qt::PreventContextMenu);
}

void TestMainToolBar::startsDisconnected()
{
    // Before any connection, only search, the address box and connect are enabled.
    QCOMPARE(toolbar_controls::enabled(*m_view), toolbar_controls::LISTED);
    QVERIFY(!m_view->connect_action->isChecked());
    QVERIFY(m_view->connect_action->isCheckable());
    QVERIFY(m_view->temp_comp_action->isCheckable());
    QVERIFY(m_view->run_action->isCheckable());
    QVERIFY(!m_view->search_action->isCheckable());
    QVERIFY(!m_view->auto_baseline_action->isCheckable());
}

void TestMainToolBar::arrangements_data()
{
    using Change = std::function<void(MainToolBar &)>;
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("enabled");

    QTest::newRow("connected") << Change([](MainToolBar &view) { view.pdConnected(true); })
                               << toolbar_controls::CONNECTED;
    QTest::newRow("connected, then not") << Change([](MainToolBar &view) {
        view.pdConnected(true);
        view.pdConnected(false);
    }) << toolbar_controls::LISTED;
    // pdConnected(false) must not re-enable a connect action that was disabled beforehand.
    QTest::newRow("disconnected keeps connect off") << Change([](MainToolBar &view) {
        view.connect_action->setEnabled(false);
        view.pdConnected(false);
    }) << toolbar_controls::NONE_LISTED;
    // The view's setEnabled switches the managed controls only: arrangements() still requires the
    // toolbar widget itself to be enabled.
    QTest::newRow("all off") << Change([](MainToolBar &view) { view.setEnabled(false); })
                             << QStringList();
    // Re-enabling gives the connected arrangement, not the listed one that was in force before.
    QTest::newRow("all off, then on") << Change([](MainToolBar &view) {
        view.setEnabled(false);
        view.setEnabled(true);
    }) << toolbar_controls::CONNECTED;
}

void TestMainToolBar::arrangements()
{
    QFETCH(std::function<void(MainToolBar &)>, change);
    QFETCH(QStringList, enabled);

    change(*m_view);

    QCOMPARE(toolbar_controls::enabled(*m_view), enabled);
    // In every row, the toolbar widget itself must stay enabled.
    QVERIFY(m_view->isEnabled());
}

void TestMainToolBar::connectTextFollowsCheckedState()
{
    // Both the text and the status tip follow the checked state.
    m_view->connect_action->setChecked(true);
    QCOMPARE(m_view->connect_action->text(), "Disconnect from the selected photodetector.");
    QCOMPARE(m_view->connect_action->statusTip(), "Disconnect from the selected photodetector.");

    m_view->connect_action->setChecked(false);
    QCOMPARE(m_view->connect_action->text(), "Connect to the selected photodetector.");
    QCOMPARE(m_view->connect_action->statusTip(), "Connect to the selected photodetector.");
}

void TestMainToolBar::toggleIconsFollowCheckedState_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("unchecked");
    QTest::addColumn<QString>("checked");

    QTest::newRow("connect") << "connect_action"
                             << "power-plug"
                             << "power-plug-off";
    QTest::newRow("temperature compensation") << "temp_comp_action"
                                              << "thermometer"
                                              << "thermometer-off";
    QTest::newRow("run") << "run_action"
                         << "play"
                         << "stop";
}

void TestMainToolBar::toggleIconsFollowCheckedState()
{
    QFETCH(QString, control);
    QFETCH(QString, unchecked);
    QFETCH(QString, checked);
    auto *action = qobject_cast<QAction *>(toolbar_controls::member(*m_view, control));
    // The expected glyphs are drawn in the view's current icon colour, so only the glyph name can
    // make them differ.
    const QColor colour = m_view->icon_colour;
    const auto glyph = [&colour](const QString &name) {
        return glyphImage(IconFont::MaterialDesignIcons, name, colour);
    };

    QCOMPARE(iconImage(action->icon()), glyph(unchecked));
    action->setChecked(true);
    QCOMPARE(iconImage(action->icon()), glyph(checked));
    // Makes sure the checked and unchecked glyphs really differ; otherwise the comparisons above
    // would prove nothing.
    QVERIFY(iconImage(action->icon()) != glyph(unchecked));
    action->setChecked(false);
    QCOMPARE(iconImage(action->icon()), glyph(unchecked));
}

void TestMainToolBar::tempCompTipSaysOnOrOff()
{
    QAction *action = m_view->temp_comp_action;
    action->setChecked(true);
    // Only the tool tip reports the state.
    QCOMPARE(action->toolTip(), QStringLiteral("Toggle temperature compensation (now on)"));
    // The text and status tip stay as they are.
    QCOMPARE(action->text(), QStringLiteral("Toggle temperature compensation"));
    QCOMPARE(action->statusTip(), QStringLiteral("Toggle temperature compensation."));
    action->setChecked(false);
    QCOMPARE(action->toolTip(), QStringLiteral("Toggle temperature compensation (now off)"));
}

void TestMainToolBar::viewReactsBeforeLaterConnections()
{
    QString textSeen;
    // Connected after the view's own handler, so it records the text the view has already set.
    // trigger() on an unchecked checkable action checks it and emits toggled.
    connect(m_view->connect_action, &QAction::toggled, this,
        [this, &textSeen] { textSeen = m_view->connect_action->text(); });

    m_view->connect_action->trigger();

    QCOMPARE(textSeen, "Disconnect from the selected photodetector.");
}

void TestMainToolBar::themeChangeRedrawsEveryIcon_data()
{
    QTest::addColumn<ThemeFunction>("previous");
    QTest::addColumn<ThemeFunction>("next");
    QTest::addColumn<QColor>("colour");

    // Each row themes the view with previous, checks connect and run, then switches to next; the
    // colour is the icon colour expected under next.
    QTest::newRow("dark to light") << ThemeFunction(apply_dark_theme)
                                   << ThemeFunction(apply_light_theme) << QColor(0x15, 0x16, 0x17);
    QTest::newRow("light to dark") << ThemeFunction(apply_light_theme)
                                   << ThemeFunction(apply_dark_theme) << QColor(0xDD, 0xDD, 0xDE);
}

void TestMainToolBar::themeChangeRedrawsEveryIcon()
{
    QFETCH(ThemeFunction, previous);
    QFETCH(ThemeFunction, next);
    QFETCH(QColor, colour);
    // The first updateTheme gives a known starting colour, and the checked states mean the redraw
    // must use the checked glyphs for connect and run.
    previous(application());
    m_view->updateTheme();
    m_view->connect_action->setChecked(true);
    m_view->run_action->setChecked(true);

    next(application());
    m_view->updateTheme();

    QCOMPARE(m_view->icon_colour, colour);
    // Every icon must be redrawn. Each one is compared with its glyph in the new colour, so an
    // icon left in the old colour, or one reset to its unchecked glyph, fails.
    const QList<std::tuple<QAction *, IconFont, QString>> expected {
        { m_view->search_action, IconFont::MaterialDesignIcons, "refresh" },
        { m_view->connect_action, IconFont::MaterialDesignIcons, "power-plug-off" },
        { m_view->auto_baseline_action, IconFont::Phosphor, "arrows-out-line-vertical-bold" },
        { m_view->temp_comp_action, IconFont::MaterialDesignIcons, "thermometer" },
        { m_view->run_action, IconFont::MaterialDesignIcons, "stop" },
    };
    for (const auto &[action, font, glyph] : expected) {
        const QImage drawn = iconImage(action->icon());
        QVERIFY2(drawn == glyphImage(font, glyph, colour), qPrintable(glyph));
        // Anti-aliased edges blend with transparency and are left out, so the opaque pixels must
        // all be the new colour alone.
        QCOMPARE(solidColours(drawn), QSet<QRgb>({ colour.rgba() }));
    }
    // A theme change must leave the checked text as it was.
    QCOMPARE(m_view->connect_action->text(), "Disconnect from the selected photodetector.");
}

// Runs the tests under a QApplication, which application() relies on.
QTEST_MAIN(TestMainToolBar)
#include "tst_maintoolbar.moc"
