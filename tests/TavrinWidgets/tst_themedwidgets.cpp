/*
 * Checks that themed widgets repaint correctly when the application theme changes. The OutputLCD
 * test applies a theme to the running QApplication, shows either the plain read-out or a subclass
 * that adds nothing, and samples the background while the read-out is enabled and then disabled.
 * The button test switches from dark to light and checks that CheckableControlButton's icon takes
 * the new text colour once changeIcon rebuilds it.
 */
#include "StrictTest.h"
#include "CheckableControlButton.h"
#include "OutputLCD.h"
#include "Themes.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// An application read-out that adds no style rule of its own.
class CountLCD : public OutputLCD
{
    Q_OBJECT

public:
    using OutputLCD::OutputLCD;
};

using ThemeFunction = std::function<void(QApplication &)>;

QApplication &application()
{
    // The theme functions take a QApplication&, while the instance is stored as a
    // QCoreApplication.
    return *qobject_cast<QApplication *>(QCoreApplication::instance());
}

// grab() paints the widget into a pixmap as styled now, so the pixel reflects the current sheet
// and enabled state.
QColor background(QWidget &widget)
{
    // A corner, away from the segments.
    return widget.grab().toImage().pixelColor(2, 2);
}

} // namespace

class TestThemedWidgets : public StrictTest
{
    Q_OBJECT

private slots:
    void lcdBackgroundFollowsSheetAndState_data();
    void lcdBackgroundFollowsSheetAndState();
    void checkableIconRedrawsInNewTheme();
};

void TestThemedWidgets::lcdBackgroundFollowsSheetAndState_data()
{
    QTest::addColumn<ThemeFunction>("applyTheme");
    QTest::addColumn<bool>("subclass");
    QTest::addColumn<QColor>("enabled");
    QTest::addColumn<QColor>("disabled");

    const QColor lightEnabled(0xEB, 0xEE, 0xF7);
    const QColor lightDisabled(0xDD, 0xDD, 0xDE);
    const QColor darkEnabled(0x15, 0x16, 0x17);
    const QColor darkDisabled(0x2A, 0x2B, 0x2D);
    // The subclass rows check that the sheet's OutputLCD rules also reach a derived class. The
    // colour values match the Window and Base colours of the dark and light palettes tested
    // elsewhere.
    QTest::newRow("light") << ThemeFunction(apply_light_theme) << false << lightEnabled
                           << lightDisabled;
    QTest::newRow("light, subclass")
        << ThemeFunction(apply_light_theme) << true << lightEnabled << lightDisabled;
    QTest::newRow("dark") << ThemeFunction(apply_dark_theme) << false << darkEnabled
                          << darkDisabled;
    QTest::newRow("dark, subclass")
        << ThemeFunction(apply_dark_theme) << true << darkEnabled << darkDisabled;
}

void TestThemedWidgets::lcdBackgroundFollowsSheetAndState()
{
    QFETCH(ThemeFunction, applyTheme);
    QFETCH(bool, subclass);
    QFETCH(QColor, enabled);
    QFETCH(QColor, disabled);

    applyTheme(application());
    const std::unique_ptr<OutputLCD> lcd
        = subclass ? std::make_unique<CountLCD>() : std::make_unique<OutputLCD>();
    lcd->resize(250, 60);
    lcd->show();
    // Waiting for the window to be exposed makes the grab show the polished, styled widget.
    QVERIFY(QTest::qWaitForWindowExposed(lcd.get()));

    QCOMPARE(background(*lcd), enabled);
    // Disabling switches the widget to the sheet's :disabled pseudo-state.
    lcd->setEnabled(false);
    QCOMPARE(background(*lcd), disabled);
}

void TestThemedWidgets::checkableIconRedrawsInNewTheme()
{
    apply_dark_theme(application());
    CheckableControlButton button(QStringLiteral("square"));
    const auto middle
        = [&button] { return button.icon().pixmap(QSize(32, 32)).toImage().pixelColor(16, 16); };
    // 0xDDDDDE is the dark ButtonText and 0x151617 the light one, sampled at the centre of the
    // filled square glyph.
    QCOMPARE(middle(), QColor(0xDD, 0xDD, 0xDE));

    apply_light_theme(application());
    // Icons take their colour when they are made, so without changeIcon the button would keep the
    // dark colour after the switch.
    button.changeIcon(button.isChecked());
    QCOMPARE(middle(), QColor(0x15, 0x16, 0x17));
}

QTEST_MAIN(TestThemedWidgets)
#include "tst_themedwidgets.moc"
