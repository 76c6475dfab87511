/*
 * Tests BoundedSpinBox and ColourWidget: how a bounded entry is clamped and validated before
 * editingFinished, how stepping stops at the bounds, and how ColourWidget parses, stores and shows
 * colours from text, typing and the colour dialog. Keyboard tests show and activate a real window
 * and focus the field first, since key events go to the focus widget. Colour results are checked
 * through colour(), the spin box text and the picker's swatch pixel. Dialog tests arm a polling
 * timer before opening the modal dialog, because opening it blocks until it closes.
 */
#include "BoundedSpinBox.h"
#include "ColourWidget.h"
#include "InvalidValueError.h"
#include "StrictTest.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

namespace {

// How a typed entry is confirmed: keypad Enter, main Return, or moving focus to another widget.
enum class Confirm { Enter, Return, FocusLoss };

// Runs action on the colour dialog once it is open, polling so that a slow machine
// does not miss it.
void whenColourDialogOpens(QObject *context, std::function<void(QColorDialog &)> action)
{
    // Parented to context, so a dialog that never opens leaves no timer behind once the test's
    // widget is destroyed.
    auto *timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, action] {
        // Until the dialog opens this is null or not a colour dialog, and the tick just returns.
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before acting so a later tick cannot run action twice; deleteLater defers
        // deletion until this timer's slot has returned.
        timer->stop();
        timer->deleteLater();
        action(*dialog);
    });
    timer->start();
}

// Samples the centre of the picker icon, which should be filled with the current colour.
QColor swatchColour(const ColourWidget &widget)
{
    return widget.picker->icon().pixmap(QSize(40, 40)).toImage().pixelColor(20, 20);
}

} // namespace

class TestFields : public StrictTest
{
    Q_OBJECT

private slots:
    void boundedEntryIsFinalBeforeEditingFinished_data();
    void boundedEntryIsFinalBeforeEditingFinished();
    void boundedValidation_data();
    void boundedValidation();
    void boundedKeepsStepping();

    void setColour_data();
    void setColour();
    void settingCurrentColourEmitsNothing();
    void invalidColourTextChangesNothing_data();
    void invalidColourTextChangesNothing();
    void parseColour();
    void typedColour();
    void typedColourName_data();
    void typedColourName();
    void cancelledDialogChangesNothing();
    void confirmedDialogSetsColour();
};

// Each row types into a box starting one above the minimum, confirms, and expects exactly one
// valueChanged and one editingFinished, both with the final clamped value: 5 becomes 10, 20000
// becomes 10000, and a 23-digit negative becomes -10000 without overflowing.
void TestFields::boundedEntryIsFinalBeforeEditingFinished_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QTestEventList>("typing");
    QTest::addColumn<Confirm>("confirm");
    QTest::addColumn<int>("expected");

    const auto typed = [](const QString &text) {
        QTestEventList events;
        events.addKeyClicks(text);
        return events;
    };
    // Typing 3, then Home, then minus builds -3; a leading lone minus would be Invalid while the
    // minimum is positive, as boundedValidation shows.
    QTestEventList minusThree;
    minusThree.addKeyClicks(QStringLiteral("3"));
    minusThree.addKeyClick(Qt::Key_Home);
    minusThree.addKeyClicks(QStringLiteral("-"));

    QTest::newRow("below minimum") << 10 << 9999999 << typed("5") << Confirm::Enter << 10;
    QTest::newRow("negative below positive minimum")
        << 10 << 9999999 << minusThree << Confirm::Enter << 10;
    // The eighth digit must be accepted and clamped to the maximum; a refused digit would leave
    // 1234567.
    QTest::newRow("eight digits") << 10 << 9999999 << typed("12345678") << Confirm::Return
                                  << 9999999;
    QTest::newRow("in range") << 10 << 9999999 << typed("500") << Confirm::Enter << 500;
    QTest::newRow("in range, focus loss")
        << 10 << 9999999 << typed("500") << Confirm::FocusLoss << 500;
    QTest::newRow("above maximum, focus loss")
        << -10000 << 10000 << typed("20000") << Confirm::FocusLoss << 10000;
    QTest::newRow("below minimum, focus loss")
        << -10000 << 10000 << typed("-20000") << Confirm::FocusLoss << -10000;
    QTest::newRow("far beyond 64 bits")
        << -10000 << 10000 << typed("-99999999999999999999999") << Confirm::Enter << -10000;
}

void TestFields::boundedEntryIsFinalBeforeEditingFinished()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QTestEventList, typing);
    QFETCH(Confirm, confirm);
    QFETCH(int, expected);

    // Declared before the window: the box may still signal while it is destroyed.
    QList<int> changes;
    QList<int> finishedWith;
    // For each editingFinished, how many valueChanged emissions came before it; exactly one means
    // the value is final before editingFinished fires.
    QList<qsizetype> changesBeforeFinish;

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new BoundedSpinBox;
    auto *other = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(other);
    box->setRange(minimum, maximum);
    // One above the minimum, so clamping to the minimum is still a change that emits valueChanged.
    box->setValue(minimum + 1);
    // Without keyboard tracking, valueChanged waits for confirmation instead of firing on each
    // keystroke.
    box->setKeyboardTracking(false);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Selected so typing replaces the starting value.
    box->selectAll();

    // Connected after setup so the setValue above is not recorded.
    connect(box, &QSpinBox::valueChanged, this, [&](int value) { changes << value; });
    connect(box, &QAbstractSpinBox::editingFinished, this, [&] {
        finishedWith << box->value();
        changesBeforeFinish << changes.size();
    });

    typing.simulate(box);
    if (confirm == Confirm::FocusLoss) {
        other->setFocus();
        QTRY_VERIFY(!box->hasFocus());
    } else {
        QTest::keyClick(box, confirm == Confirm::Enter ? Qt::Key_Enter : Qt::Key_Return);
    }

    QCOMPARE(box->value(), expected);
    QCOMPARE(finishedWith, QList<int> { expected });
    QCOMPARE(changes, QList<int> { expected });
    QCOMPARE(changesBeforeFinish, QList<qsizetype> { 1 });
}

// Against a 10 to 9999999 range with a " pts" suffix: in-range numbers, even with blanks or a plus
// sign, are Acceptable; numeric but out-of-range text is Intermediate, so it can still be edited
// or clamped; text that cannot become a number is Invalid.
void TestFields::boundedValidation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QValidator::State>("state");

    QTest::newRow("in range") << "500 pts" << QValidator::Acceptable;
    QTest::newRow("blanks and plus sign") << " +500  pts" << QValidator::Acceptable;
    QTest::newRow("below") << "5 pts" << QValidator::Intermediate;
    QTest::newRow("negative") << "-3 pts" << QValidator::Intermediate;
    QTest::newRow("many digits") << "123456789012345678901234567890 pts"
                                 << QValidator::Intermediate;
    QTest::newRow("lone minus, minimum not negative") << "- pts" << QValidator::Invalid;
    QTest::newRow("letters") << "abc pts" << QValidator::Invalid;
}

void TestFields::boundedValidation()
{
    QFETCH(QString, text);
    QFETCH(QValidator::State, state);

    BoundedSpinBox box;
    box.setRange(10, 9999999);
    box.setSuffix(QStringLiteral(" pts"));
    // validate takes the cursor position by reference, so it needs a writable variable.
    int pos = 0;
    QCOMPARE(box.validate(text, pos), state);
}

// Up at 9999 reaches 10000 and a second Up stays there. A wheel delta of 120 is one step, so -240
// is two steps down, from 10000 to 9998.
void TestFields::boundedKeepsStepping()
{
    BoundedSpinBox box;
    box.setRange(-10000, 10000);
    box.setValue(9999);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.value(), 10000);
    QTest::keyClick(&box, Qt::Key_Up);
    QCOMPARE(box.value(), 10000);
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.value(), 9999);

    const QPoint centre = box.rect().center();
    QWheelEvent up(centre, box.mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &up);
    QCOMPARE(box.value(), 10000);
    QWheelEvent down(centre, box.mapToGlobal(centre), QPoint(), QPoint(0, -240), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &down);
    QCOMPARE(box.value(), 9998);
}

// Text is stored upper case with a leading #. Other input is read as a hex number and clamped:
// "abc" is 0xABC, shown as #000ABC; 1000000 is past 0xFFFFFF and becomes #FFFFFF; -5 becomes
// #000000.
void TestFields::setColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");

    QTest::newRow("lower case with #") << "#39499c"
                                       << "#39499C";
    QTest::newRow("without #") << "FFB900"
                               << "#FFB900";
    QTest::newRow("with #") << "#FFB900"
                            << "#FFB900";
    QTest::newRow("three digits") << "abc"
                                  << "#000ABC";
    QTest::newRow("three digits with #") << "#abc"
                                         << "#000ABC";
    QTest::newRow("seven digits over the maximum") << "1000000"
                                                   << "#FFFFFF";
    QTest::newRow("signed, below the minimum") << "-5"
                                               << "#000000";
}

void TestFields::setColour()
{
    QFETCH(QString, text);
    QFETCH(QString, colour);

    ColourWidget widget(QStringLiteral("Data Line:"));
    // None of the rows produce #123456, so each row is a real change that must emit exactly once.
    widget.setColour(QStringLiteral("#123456"));
    QSignalSpy changed(&widget, &ColourWidget::changed_signal);
    QSignalSpy valueChanged(widget.spin_box, &QSpinBox::valueChanged);

    widget.setColour(text);

    QCOMPARE(widget.colour(), colour);
    QCOMPARE(widget.spin_box->text(), colour);
    QCOMPARE(widget.property("colour").toString(), colour);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(valueChanged.count(), 1);
    // The swatch must be redrawn in the new colour too.
    QCOMPARE(swatchColour(widget), QColor(colour));
}

void TestFields::settingCurrentColourEmitsNothing()
{
    ColourWidget widget;
    QCOMPARE(widget.colour(), QStringLiteral("#000000"));
    QCOMPARE(swatchColour(widget), QColor(Qt::black));
    // A fresh widget is black. Setting the same colour again, in lower case without #, or as the
    // equal number through the spin box, must emit neither signal.
    widget.setColour(QStringLiteral("#39499C"));

    QSignalSpy changed(&widget, &ColourWidget::changed_signal);
    QSignalSpy valueChanged(widget.spin_box, &QSpinBox::valueChanged);
    widget.setColour(QStringLiteral("39499c"));
    widget.spin_box->setValue(0x39499C);

    QCOMPARE(changed.count(), 0);
    QCOMPARE(valueChanged.count(), 0);
}

void TestFields::invalidColourTextChangesNothing_data()
{
    QTest::addColumn<QString>("text");

    // Text that is not a hexadecimal number after an optional # is refused, including empty text
    // and inner blanks.
    QTest::newRow("not hexadecimal") << "#GG0000";
    QTest::newRow("a word") << "blue";
    QTest::newRow("empty") << "";
    QTest::newRow("only #") << "#";
    QTest::newRow("inner blank") << "39 49 9C";
}

void TestFields::invalidColourTextChangesNothing()
{
    QFETCH(QString, text);

    ColourWidget widget;
    widget.setColour(QStringLiteral("#39499C"));
    QSignalSpy changed(&widget, &ColourWidget::changed_signal);

    // Both the widget and its spin box throw, and the stored colour and signals stay untouched.
    QVERIFY_THROWS_EXCEPTION(InvalidValueError, widget.setColour(text));
    QVERIFY_THROWS_EXCEPTION(InvalidValueError, widget.spin_box->setValue(text));
    QCOMPARE(widget.colour(), QStringLiteral("#39499C"));
    QCOMPARE(changed.count(), 0);
}

void TestFields::parseColour()
{
    // From an int, lower-case hex padded to six digits; from a string, only a # is added and case
    // is kept.
    QCOMPARE(ColourWidget::parseColour(0x39499C), QStringLiteral("#39499c"));
    QCOMPARE(ColourWidget::parseColour(0x0000AB), QStringLiteral("#0000ab"));
    QCOMPARE(ColourWidget::parseColour(QStringLiteral("39499C")), QStringLiteral("#39499C"));
    QCOMPARE(ColourWidget::parseColour(QStringLiteral("#39499C")), QStringLiteral("#39499C"));
}

// The existing text is selected so the keys replace it.
void TestFields::typedColour()
{
    ColourWidget widget(QStringLiteral("Crosshair:"));
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    widget.spin_box->setFocus();
    QTRY_VERIFY(widget.spin_box->hasFocus());
    widget.spin_box->selectAll();
    QSignalSpy changed(&widget, &ColourWidget::changed_signal);

    // The seventh digit would pass FFFFFF and is refused.
    QTest::keyClicks(widget.spin_box, QStringLiteral("39499c7"));
    QCOMPARE(widget.spin_box->value(), 0x39499C);
    QTest::keyClick(widget.spin_box, Qt::Key_Enter);

    QCOMPARE(widget.colour(), QStringLiteral("#39499C"));
    // At least one change is accepted, since only the final colour is checked here.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(swatchColour(widget), QColor(0x39, 0x49, 0x9C));
}

void TestFields::typedColourName_data()
{
    QTest::addColumn<QString>("typed");
    // What the field shows before Enter: a letter that starts no name is refused.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("colour");

    // Text that can start a colour name stays as letters and is resolved on Enter, while text made
    // only of hex digits, such as "ae", is read as a number and gives #0000AE.
    QTest::newRow("orange") << "orange"
                            << "#orange"
                            << "#FFA500";
    QTest::newRow("mixed case") << "SteelBlue"
                                << "#SteelBlue"
                                << "#4682B4";
    QTest::newRow("digits stay digits") << "ae"
                                        << "#ae"
                                        << "#0000AE";
    // The "y" starts no name and is refused; "orang" names no colour, so Enter keeps the previous
    // #39499C.
    QTest::newRow("a letter that starts no name") << "orangy"
                                                  << "#orang"
                                                  << "#39499C";
}

void TestFields::typedColourName()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, colour);
    ColourWidget widget(QStringLiteral("Data Line:"));
    widget.setColour(QStringLiteral("#39499C"));
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    widget.spin_box->setFocus();
    QTRY_VERIFY(widget.spin_box->hasFocus());
    widget.spin_box->selectAll();

    QTest::keyClicks(widget.spin_box, typed);
    // The field shows a leading # before whatever was typed.
    QCOMPARE(widget.spin_box->text(), shown);
    QTest::keyClick(widget.spin_box, Qt::Key_Enter);

    QCOMPARE(widget.colour(), colour);
    QCOMPARE(swatchColour(widget), QColor(colour));
}

// The dialog must open with the widget's colour and its title; changing its colour and then
// rejecting must leave the widget and signals untouched.
void TestFields::cancelledDialogChangesNothing()
{
    ColourWidget widget;
    widget.setColour(QStringLiteral("#39499C"));
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QSignalSpy changed(&widget, &ColourWidget::changed_signal);

    // Filled in by the callback while the dialog is open and checked after the click returns.
    QString title;
    QColor initial;
    // Armed before the click, because the click opens a modal dialog and does not return until it
    // closes.
    whenColourDialogOpens(&widget, [&](QColorDialog &dialog) {
        title = dialog.windowTitle();
        initial = dialog.currentColor();
        dialog.setCurrentColor(Qt::red);
        dialog.reject();
    });
    QTest::mouseClick(widget.picker, Qt::LeftButton);

    QCOMPARE(title, QStringLiteral("Select a Colour"));
    QCOMPARE(initial, QColor(0x39, 0x49, 0x9C));
    QCOMPARE(widget.colour(), QStringLiteral("#39499C"));
    QCOMPARE(changed.count(), 0);
}

// Opens the dialog through pickColour rather than a click; accepting with a colour must set it and
// emit exactly one change.
void TestFields::confirmedDialogSetsColour()
{
    ColourWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QSignalSpy changed(&widget, &ColourWidget::changed_signal);

    whenColourDialogOpens(&widget, [](QColorDialog &dialog) {
        dialog.setCurrentColor(QColor(0xFF, 0xB9, 0x00));
        dialog.accept();
    });
    widget.spin_box->pickColour();

    QCOMPARE(widget.colour(), QStringLiteral("#FFB900"));
    QCOMPARE(changed.count(), 1);
}

// Generates main(), which creates the application and runs every slot.
QTEST_MAIN(TestFields)
#include "tst_fields.moc"
