/*
 * Checks display widgets: the defaults and overflow handling of OutputLCD, the fixed size of
 * FixedLabel in a stretching layout, and that style sheet selectors by class name reach each
 * widget type, subclasses included. Most results are compared through grabbed images, so a check
 * passes only if the rendered pixels match, not just the stored values.
 */
#include "StrictTest.h"
#include "FixedLabel.h"
#include "OutputLCD.h"
#include "StatusBarSeparator.h"

#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// An application subclass that the OutputLCD rule must reach through inheritance.
class DerivedLCD : public OutputLCD
{
    Q_OBJECT

public:
    using OutputLCD::OutputLCD;
};

// Renders the widget offscreen; grab() works without the widget being shown.
QImage grabbed(QWidget &widget)
{
    return widget.grab().toImage();
}

} // namespace

class TestDisplayWidgets : public StrictTest
{
    Q_OBJECT

private slots:
    void freshLcdShowsPlaceholder();
    void lcdOverflowKeepsDigits();
    void lcdNegativeNumbers_data();
    void lcdNegativeNumbers();
    void fixedLabelKeepsItsSizeInStretchingCell();
    void styleSheetSelectsClassByName_data();
    void styleSheetSelectsClassByName();
};

// A default LCD must render differently from one built with an empty string, which shows that a
// placeholder is drawn while value() is still 0.
void TestDisplayWidgets::freshLcdShowsPlaceholder()
{
    OutputLCD lcd;
    OutputLCD blank(QString {});
    lcd.resize(210, 60);
    blank.resize(210, 60);

    QCOMPARE(lcd.value(), 0.0);
    QCOMPARE(lcd.digitCount(), 7);
    QCOMPARE(lcd.segmentStyle(), QLCDNumber::Flat);
    QVERIFY(grabbed(lcd) != grabbed(blank));
}

// Seven digits fill the display exactly; an eighth emits overflow and leaves the previous digits
// on screen, while value() still reports the new number.
void TestDisplayWidgets::lcdOverflowKeepsDigits()
{
    OutputLCD lcd;
    lcd.resize(210, 60);
    QSignalSpy overflow(&lcd, &QLCDNumber::overflow);
    QVERIFY(overflow.isValid());

    lcd.display(1234567);
    QCOMPARE(overflow.count(), 0);
    const QImage sevenDigits = grabbed(lcd);

    lcd.display(12345678);
    QCOMPARE(overflow.count(), 1);
    QCOMPARE(grabbed(lcd), sevenDigits);
    QCOMPARE(lcd.value(), 12345678.0);
}

// The minus sign takes one of the seven positions, so -123456 fits and -1234567 needs eight.
void TestDisplayWidgets::lcdNegativeNumbers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("overflows");

    QTest::newRow("six digits and a sign fit") << -123456 << false;
    QTest::newRow("seven digits and a sign overflow") << -1234567 << true;
}

void TestDisplayWidgets::lcdNegativeNumbers()
{
    QFETCH(int, number);
    QFETCH(bool, overflows);

    OutputLCD lcd;
    lcd.resize(210, 60);
    QSignalSpy overflow(&lcd, &QLCDNumber::overflow);
    const QImage before = grabbed(lcd);

    lcd.display(number);

    QCOMPARE(overflow.count(), overflows ? 1 : 0);
    // An overflowing number leaves the fresh placeholder image unchanged, and a fitting one must
    // change it.
    QCOMPARE(grabbed(lcd) == before, overflows);
    QCOMPARE(lcd.value(), double(number));
}

// Row and column stretch give the only cell all the spare space of a 500 by 400 window, yet the
// label must stay exactly at its size hint.
void TestDisplayWidgets::fixedLabelKeepsItsSizeInStretchingCell()
{
    QWidget window;
    auto *layout = new QGridLayout(&window);
    auto *label = new FixedLabel(QStringLiteral("Dark Theme"));
    layout->addWidget(label, 0, 0);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);
    window.resize(500, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(label->size(), label->sizeHint());
    QCOMPARE(label->text(), QStringLiteral("Dark Theme"));
    QVERIFY(FixedLabel().text().isEmpty());
}

using WidgetFactory = std::function<std::unique_ptr<QWidget>()>;

// Each row gives a factory, a sheet selecting by class name, a fixed size and a pixel to probe for
// #102030; the DerivedLCD row uses the base selector, so it passes only if the selector matches
// through inheritance.
void TestDisplayWidgets::styleSheetSelectsClassByName_data()
{
    QTest::addColumn<WidgetFactory>("make");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("probe");

    QTest::newRow("FixedLabel") << WidgetFactory([] { return std::make_unique<FixedLabel>(); })
                                << QStringLiteral("FixedLabel { background-color: #102030 }")
                                << QSize(40, 20) << QPoint(20, 10);
    QTest::newRow("OutputLCD") << WidgetFactory([] { return std::make_unique<OutputLCD>(); })
                               << QStringLiteral("OutputLCD { background-color: #102030 }")
                               << QSize(210, 60) << QPoint(3, 3);
    QTest::newRow("subclass of OutputLCD")
        << WidgetFactory([] { return std::make_unique<DerivedLCD>(); })
        << QStringLiteral("OutputLCD { background-color: #102030 }") << QSize(210, 60)
        << QPoint(3, 3);
    // The separator is styled through color rather than background-color, and the probe is the
    // centre of its 3 by 30 area.
    QTest::newRow("StatusBarSeparator")
        << WidgetFactory([] { return std::make_unique<StatusBarSeparator>(); })
        << QStringLiteral("StatusBarSeparator { color: #102030 }") << QSize(3, 30) << QPoint(1, 15);
}

void TestDisplayWidgets::styleSheetSelectsClassByName()
{
    QFETCH(WidgetFactory, make);
    QFETCH(QString, styleSheet);
    QFETCH(QSize, size);
    QFETCH(QPoint, probe);

    // The sheet is set on the parent so the child picks it up once reparented; the widget is
    // declared after the parent, so the unique_ptr deletes it first and it is never deleted twice.
    QWidget parent;
    parent.setStyleSheet(styleSheet);
    std::unique_ptr<QWidget> widget = make();
    widget->setParent(&parent);
    widget->setFixedSize(size);
    widget->ensurePolished();

    QCOMPARE(grabbed(*widget).pixelColor(probe), QColor(0x10, 0x20, 0x30));
}

QTEST_MAIN(TestDisplayWidgets)
#include "tst_displaywidgets.moc"
