/*
 * Exercises the icon and control buttons through Qt Test slots, each checking one behaviour: fixed
 * and auto-sized icon sizes, scale checks, layout stability, text and minimum sizes, hover
 * signals, and the glyph a checkable button shows for its state. Each name_data slot adds rows
 * that QTest feeds one by one to the slot of the same name, which fetches them by column. Icons
 * are compared as 32 by 32 images, so a button's icon equals a freshly drawn glyph only if both
 * glyph and colour match. ButtonTextColour swaps the application palette for one scope and
 * restores it when destroyed.
 */
#include "StrictTest.h"
#include "AutoSizeControlButton.h"
#include "AutoSizeIconButton.h"
#include "CheckableControlButton.h"
#include "ControlButton.h"
#include "IconButton.h"
#include "InvalidValueError.h"
#include "NamedIcon.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// Builds a Material Design Icons glyph by name; the colour defaults to black, so a comparison with
// a themed button must pass the colour explicitly.
QIcon mdi(const char *glyph, const QColor &colour = Qt::black)
{
    return NamedIcon::icon(IconFont::MaterialDesignIcons, QString::fromLatin1(glyph), colour);
}

// Renders the button's current icon at a fixed 32 by 32 so it can be compared pixel for pixel with
// drawn().
QImage shown(const QAbstractButton &button)
{
    return button.icon().pixmap(QSize(32, 32)).toImage();
}

// Draws a glyph at the same size as shown(), giving the image a button should display for that
// glyph and colour.
QImage drawn(const char *glyph, const QColor &colour)
{
    return mdi(glyph, colour).pixmap(QSize(32, 32)).toImage();
}

// Read at call time, so it follows whatever palette a ButtonTextColour has installed.
QColor buttonText()
{
    return QApplication::palette().color(QPalette::ButtonText);
}

// Sets the application's ButtonText colour for the lifetime of the object.
class ButtonTextColour
{
public:
    explicit ButtonTextColour(const QColor &colour)
    {
        // Starts from the saved palette so that only ButtonText differs.
        QPalette palette = m_saved;
        palette.setColor(QPalette::ButtonText, colour);
        QApplication::setPalette(palette);
    }
    ~ButtonTextColour() { QApplication::setPalette(m_saved); }
    // Copying is disabled because each copy would restore the saved palette on destruction and
    // could undo a newer override.
    ButtonTextColour(const ButtonTextColour &) = delete;
    ButtonTextColour &operator=(const ButtonTextColour &) = delete;

private:
    // Initialised before the constructor body runs, so it captures the palette in force before the
    // override, which the destructor then puts back.
    const QPalette m_saved = QApplication::palette();
};

} // namespace

// QTEST_MAIN at the end runs these private slots in declared order.
class TestButtons : public StrictTest
{
    Q_OBJECT

private slots:
    void iconButtonHasFixedIconSize();
    void controlButtonIconFollowsShorterSide_data();
    void controlButtonIconFollowsShorterSide();
    void iconButtonScale_data();
    void iconButtonScale();
    void invalidScaleIsRefused_data();
    void invalidScaleIsRefused();
    void sizeHintDoesNotFollowIcon_data();
    void sizeHintDoesNotFollowIcon();
    void controlButtonTextAndMinimum();
    void hoverSignalsCarryToolTip_data();
    void hoverSignalsCarryToolTip();
    void checkableShowsGlyphOfState_data();
    void checkableShowsGlyphOfState();
    void checkableWithOneNameKeepsGlyph();
    void changeIconRedrawsInCurrentButtonText();
    void checkableRejectsUnknownGlyphs();
};

// The default icon size is 15, and an explicit 24 is kept even on a much larger shown button,
// unlike the auto-sized buttons; a default-constructed IconButton has no icon.
void TestButtons::iconButtonHasFixedIconSize()
{
    IconButton standard(mdi("square"));
    QCOMPARE(standard.iconSize(), QSize(15, 15));

    IconButton large(mdi("square"), 24);
    large.resize(200, 100);
    large.show();
    QVERIFY(QTest::qWaitForWindowExposed(&large));
    QCOMPARE(large.iconSize(), QSize(24, 24));
    QVERIFY(IconButton().icon().isNull());
}

void TestButtons::controlButtonIconFollowsShorterSide_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("icon");

    QTest::newRow("50 x 50") << QSize(50, 50) << QSize(37, 37);
    QTest::newRow("120 x 80") << QSize(120, 80) << QSize(60, 60);
    QTest::newRow("80 x 120") << QSize(80, 120) << QSize(60, 60);
}

void TestButtons::controlButtonIconFollowsShorterSide()
{
    QFETCH(QSize, size);
    QFETCH(QSize, icon);

    AutoSizeControlButton button(mdi("content-save"));
    button.resize(size);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Polls until the requested size is actually applied, which may come after exposure.
    QTRY_COMPARE(button.size(), size);
    QCOMPARE(button.iconSize(), icon);

    // And again after a resize of the shown button.
    button.resize(200, 300);
    // The shorter side of 200 by 300 is 200, and three quarters of it is 150; polling waits for
    // the resize to reach the button.
    QTRY_COMPARE(button.iconSize(), QSize(150, 150));
}

void TestButtons::iconButtonScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("icon");

    QTest::newRow("zero") << 0.0 << QSize(0, 0);
    QTest::newRow("default") << 0.75 << QSize(22, 22);
    QTest::newRow("half") << 0.5 << QSize(15, 15);
    QTest::newRow("whole side") << 1.0 << QSize(30, 30);
}

void TestButtons::iconButtonScale()
{
    QFETCH(double, scale);
    QFETCH(QSize, icon);

    QWidget window;
    // Placed in a parent with explicit geometry so the button keeps 90 by 30 instead of the size
    // given to a top-level window.
    auto *button = new AutoSizeIconButton(mdi("square"), scale, &window);
    button->setGeometry(10, 10, 90, 30);
    window.resize(120, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(button->scale(), scale);
    QCOMPARE(button->iconSize(), icon);
}

void TestButtons::invalidScaleIsRefused_data()
{
    QTest::addColumn<double>("scale");

    // Values past either end of the range and NaN, which fails every comparison, must all be
    // refused.
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("-0.1") << -0.1;
    QTest::newRow("NaN") << std::nan("");
}

void TestButtons::invalidScaleIsRefused()
{
    QFETCH(double, scale);

    // The constructor itself must throw; reaching QFAIL means the value was accepted. Exceptions
    // of other types are not caught here and leave the test.
    try {
        AutoSizeIconButton button(mdi("square"), scale);
        QFAIL("no error");
    } catch (const InvalidValueError &error) {
        QCOMPARE(error.message(), QStringLiteral("Scale must be a float between 0 and 1."));
    }
}

using ButtonFactory = std::function<QAbstractButton *()>;

// Rows hold factories rather than buttons, so each button is created fresh in the test body and
// handed to the layout, which then owns it.
void TestButtons::sizeHintDoesNotFollowIcon_data()
{
    QTest::addColumn<ButtonFactory>("make");

    QTest::newRow("picker, whole side")
        << ButtonFactory([] { return new AutoSizeIconButton(mdi("square"), 1.0); });
    QTest::newRow("control button with text") << ButtonFactory(
        [] { return new AutoSizeControlButton(mdi("grid"), QStringLiteral("Grid")); });
}

void TestButtons::sizeHintDoesNotFollowIcon()
{
    QFETCH(ButtonFactory, make);

    // Otherwise the layout grows the button for its icon, and the icon for its button,
    // at every paint.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    QAbstractButton *button = make();
    layout->addWidget(button);
    // Wider than high, so that the height decides the icon.
    window.setMinimumWidth(400);
    // Taken before showing, so it is the hint from before any icon resizing.
    const QSize natural = button->sizeHint();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QSize settled = button->size();
    // Forced repaints: a hint that tracked the icon would make the layout resize the button on
    // each round, and size and hint would drift.
    for (int round = 0; round < 5; ++round) {
        button->repaint();
        QCoreApplication::processEvents();
    }
    QCOMPARE(button->size(), settled);
    QCOMPARE(button->sizeHint(), natural);
}

// The icon-only form has a 50 by 50 minimum. The labelled form takes 60 then 90 after the text,
// and the expected minimum of 90 wide by 60 high shows that the 90 is the width.
void TestButtons::controlButtonTextAndMinimum()
{
    ControlButton iconOnly(mdi("grid"));
    QCOMPARE(iconOnly.toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(iconOnly.text().isEmpty());
    QCOMPARE(iconOnly.minimumSize(), QSize(50, 50));

    ControlButton labelled(mdi("grid"), QStringLiteral("Grid"), 60, 90);
    QCOMPARE(labelled.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(labelled.text(), QStringLiteral("Grid"));
    QCOMPARE(labelled.minimumSize(), QSize(90, 60));
    QCOMPARE(labelled.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    QCOMPARE(labelled.sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
}

void TestButtons::hoverSignalsCarryToolTip_data()
{
    QTest::addColumn<QString>("toolTip");

    // An empty tool tip must still be carried, as an empty string, rather than the signal being
    // skipped.
    QTest::newRow("tool tip") << QStringLiteral("Zero the readings");
    QTest::newRow("no tool tip") << QString();
}

void TestButtons::hoverSignalsCarryToolTip()
{
    QFETCH(QString, toolTip);

    ControlButton button(mdi("null"));
    button.setToolTip(toolTip);
    QSignalSpy entered(&button, &ControlButton::mouse_enter);
    QSignalSpy left(&button, &ControlButton::mouse_leave);
    QVERIFY(entered.isValid());
    QVERIFY(left.isValid());

    // Sent with sendEvent so the handler runs synchronously, with no shown window or real cursor.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(entered.at(0).at(0).toString(), toolTip);
    // Entering must not also emit mouse_leave.
    QCOMPARE(left.count(), 0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    QCOMPARE(left.count(), 1);
    QCOMPARE(entered.count(), 1);
}

void TestButtons::checkableShowsGlyphOfState_data()
{
    QTest::addColumn<bool>("byClick");

    QTest::newRow("owner calls setChecked") << false;
    QTest::newRow("user clicks") << true;
}

// Both rows must end in the same state, so the glyph has to follow setChecked as well as a click;
// an update tied only to clicks fails the first row.
void TestButtons::checkableShowsGlyphOfState()
{
    QFETCH(bool, byClick);

    CheckableControlButton button(QStringLiteral("grid"), QStringLiteral("grid-off"));
    QVERIFY(button.isCheckable());
    QVERIFY(!button.isChecked());
    // Unchecked shows the first name, drawn in the current ButtonText colour.
    QCOMPARE(shown(button), drawn("grid", buttonText()));

    if (byClick) {
        // A click needs a shown, exposed widget for the mouse event to land on.
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
    } else {
        button.setChecked(true);
    }
    QVERIFY(button.isChecked());
    QCOMPARE(shown(button), drawn("grid-off", buttonText()));

    button.setChecked(false);
    QCOMPARE(shown(button), drawn("grid", buttonText()));
}

// With one name, true_icon holds that same name, so checking changes nothing visible.
void TestButtons::checkableWithOneNameKeepsGlyph()
{
    CheckableControlButton button(QStringLiteral("null"));
    QCOMPARE(button.true_icon, QStringLiteral("null"));
    button.setChecked(true);
    QCOMPARE(shown(button), drawn("null", buttonText()));
}

void TestButtons::changeIconRedrawsInCurrentButtonText()
{
    // The two colours differ, so the middle pixel of the square glyph tells which palette drew the
    // icon.
    const QColor dark(0xDD, 0xDD, 0xDE);
    const QColor light(0x15, 0x16, 0x17);
    const ButtonTextColour darkTheme(dark);
    CheckableControlButton button(QStringLiteral("square"));
    button.setChecked(true);

    // Centre of the 32 by 32 image, inside the filled square.
    const QPoint middle(16, 16);
    QCOMPARE(shown(button).pixelColor(middle), dark);
    {
        // Destruction runs in reverse, so lightTheme restores the dark palette before darkTheme
        // restores the original.
        const ButtonTextColour lightTheme(light);
        // A palette change alone leaves the icon as it was drawn.
        QCOMPARE(shown(button).pixelColor(middle), dark);
        // Redrawing with the current state picks up the ButtonText colour of the light palette.
        button.changeIcon(button.isChecked());
        QCOMPARE(shown(button).pixelColor(middle), light);
    }
}

// A misspelt glyph name is refused at construction, whether it is the only name or the second.
void TestButtons::checkableRejectsUnknownGlyphs()
{
    QVERIFY_THROWS_EXCEPTION(InvalidValueError, CheckableControlButton(QStringLiteral("gird")));
    QVERIFY_THROWS_EXCEPTION(
        InvalidValueError, CheckableControlButton(QStringLiteral("grid"), QStringLiteral("gird")));
}

// Generates main(), which creates the application the widgets need and runs every slot.
QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
