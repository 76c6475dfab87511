/*
 * Tests PlotControlWidget and DataFileName: the controls' starting values, tool and status tips,
 * grid layout cells, spin box bounds and key handling, icon swaps and theme redraws, the status
 * bar on hover, the save, record and clear dialogs, and how recording names are sanitised. Icons
 * are compared as 32x32 images, and glyphImage builds the expected icon from a named glyph and
 * colour. Each dialog test sets up a ModalDialogAnswer before calling the blocking show method.
 * The answer's callback reads the open dialog and may set up a further answer for a message box
 * the method raises afterwards.
 */
#include "AutoSizeControlButton.h"
#include "BoundedSpinBox.h"
#include "CheckableControlButton.h"
#include "ModalDialogAnswer.h"
#include "NamedIcon.h"
#include "StrictTest.h"
#include "views/console_views/DataFileName.h"
#include "views/console_views/PlotControlWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

QImage iconImage(const QIcon &icon)
{
    // QIcon cannot be compared directly, so both icons are rendered at one size and compared pixel
    // by pixel.
    return icon.pixmap(QSize(32, 32)).toImage();
}

QImage glyphImage(const char *glyph, const QColor &colour)
{
    return iconImage(
        NamedIcon::icon(IconFont::MaterialDesignIcons, QString::fromLatin1(glyph), colour));
}

QColor buttonText()
{
    // The expected icon colour is read from the current palette each time it is called.
    return QApplication::palette().color(QPalette::ButtonText);
}

// The cell of a layout item as column, row, column span and row span.
template <typename Item> QRect cellOf(const QGridLayout &layout, Item *item)
{
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    // getItemPosition fills in row, column and spans, which are packed as x = column, y = row,
    // width = column span and height = row span; for example, QRect(0, 1, 2, 1) means row 1,
    // column 0, two columns wide.
    layout.getItemPosition(layout.indexOf(item), &row, &column, &rowSpan, &columnSpan);
    return QRect(column, row, columnSpan, rowSpan);
}

} // namespace

class TestPlotControlWidget : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsStartAsSet();
    void hoverTips_data();
    void hoverTips();
    void layout();
    void typedDataPointsArePulledToBounds_data();
    void typedDataPointsArePulledToBounds();
    void arrowKeysDoNotFinishEditing();
    void gridButtonSwapsIcon();
    void updateThemeRedrawsIcons();
    void hoverPutsTipInStatusBar();
    void saveDialogReturnsChosenPath();
    void cancelledSaveDialogReturnsNothing();
    void typedNameTakesTheFilterSuffix_data();
    void typedNameTakesTheFilterSuffix();
    void suffixFromTheFilterAsksBeforeReplacing();
    void recordDialogProposesTheName();
    void recordingName_data();
    void recordingName();
    void confirmDelete_data();
    void confirmDelete();
};

void TestPlotControlWidget::initTestCase()
{
    // Test mode makes the standard locations resolve to test directories rather than the user's
    // own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestPlotControlWidget::controlsStartAsSet()
{
    const PlotControlWidget controls;

    QCOMPARE(controls.title(), QString());
    QCOMPARE(controls.data_points_label->text(), QStringLiteral("Data Points:"));
    QCOMPARE(controls.data_points_box->minimum(), 10);
    // These bounds are what the clamping test expects typed values to be pulled to.
    QCOMPARE(controls.data_points_box->maximum(), 9999999);
    QCOMPARE(controls.data_points_box->value(), 500);
    // Without keyboard tracking, the value is committed when editing finishes rather than on each
    // keystroke.
    QVERIFY(!controls.data_points_box->keyboardTracking());
    QVERIFY(controls.zero_button->isCheckable());
    QVERIFY(!controls.zero_button->isChecked());
    QCOMPARE(controls.zero_button->true_icon, QStringLiteral("null"));
    QVERIFY(controls.grid_button->isChecked());
    // While checked, the grid button shows the "grid-off" glyph in the ButtonText colour.
    QCOMPARE(iconImage(controls.grid_button->icon()), glyphImage("grid-off", buttonText()));
    QVERIFY(!controls.save_button->isCheckable());
    QVERIFY(!controls.clear_button->isCheckable());
    QCOMPARE(controls.metaObject()->className(), "PlotControlWidget");
}

void TestPlotControlWidget::hoverTips_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("tip");

    const QString points = QStringLiteral("Set the number of data points to display in the plots.");
    QTest::newRow("label") << "data_points_label" << points;
    QTest::newRow("box") << "data_points_box" << points;
    QTest::newRow("zero") << "zero_button"
                          << "Zero the reading to the current value.";
    QTest::newRow("grid") << "grid_button"
                          << "Toggle the grid on the plot.";
    QTest::newRow("save") << "save_button"
                          << "Save data displayed in the plots to file.";
    QTest::newRow("clear") << "clear_button"
                           << "Clear the data from the plots.";
}

void TestPlotControlWidget::hoverTips()
{
    QFETCH(QString, member);
    QFETCH(QString, tip);
    PlotControlWidget controls;
    // Mapping the row names to widgets lets one data table cover all six widgets; each must carry
    // the same text as both tool tip and status tip, and the label shares the box's text.
    const QMap<QString, QWidget *> members { { "data_points_label", controls.data_points_label },
        { "data_points_box", controls.data_points_box }, { "zero_button", controls.zero_button },
        { "grid_button", controls.grid_button }, { "save_button", controls.save_button },
        { "clear_button", controls.clear_button } };

    QCOMPARE(members[member]->toolTip(), tip);
    QCOMPARE(members[member]->statusTip(), tip);
}

void TestPlotControlWidget::layout()
{
    PlotControlWidget controls;
    const auto *grid = qobject_cast<QGridLayout *>(controls.layout());
    QVERIFY(grid);

    QCOMPARE(cellOf(*grid, controls.data_points_label), QRect(0, 0, 1, 1));
    QCOMPARE(cellOf(*grid, controls.data_points_box), QRect(1, 0, 1, 1));
    // Only column 1 stretches, so the spin box takes the extra width.
    QCOMPARE(grid->columnStretch(1), 1);
    QLayoutItem *buttonsItem = grid->itemAtPosition(1, 0);
    QVERIFY(buttonsItem);
    const auto *buttons = qobject_cast<QGridLayout *>(buttonsItem->layout());
    QVERIFY(buttons);
    // The buttons sit in a nested 2x2 grid on row 1, spanning both columns of the outer grid.
    QCOMPARE(cellOf(*grid, buttonsItem), QRect(0, 1, 2, 1));
    QCOMPARE(cellOf(*buttons, controls.zero_button), QRect(0, 0, 1, 1));
    QCOMPARE(cellOf(*buttons, controls.grid_button), QRect(1, 0, 1, 1));
    QCOMPARE(cellOf(*buttons, controls.save_button), QRect(0, 1, 1, 1));
    QCOMPARE(cellOf(*buttons, controls.clear_button), QRect(1, 1, 1, 1));
}

void TestPlotControlWidget::typedDataPointsArePulledToBounds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");

    // Typed values outside the range end at the nearest bound: 5 becomes the minimum 10, and
    // 123456789 becomes the maximum 9999999.
    QTest::newRow("below") << "5" << 10;
    QTest::newRow("inside") << "2500" << 2500;
    QTest::newRow("above") << "123456789" << 9999999;
}

void TestPlotControlWidget::typedDataPointsArePulledToBounds()
{
    QFETCH(QString, typed);
    QFETCH(int, value);
    PlotControlWidget controls;
    QSignalSpy finished(controls.data_points_box, &QAbstractSpinBox::editingFinished);
    QLineEdit *edit = controls.data_points_box->findChild<QLineEdit *>();
    QVERIFY(edit);

    // Selecting all first makes the typed text replace the starting 500 instead of being inserted
    // into it.
    edit->selectAll();
    QTest::keyClicks(controls.data_points_box, typed);
    QTest::keyClick(controls.data_points_box, Qt::Key_Return);

    QCOMPARE(controls.data_points_box->value(), value);
    // Only at least one editingFinished is required; the exact count is not fixed.
    QVERIFY(finished.count() >= 1);
}

void TestPlotControlWidget::arrowKeysDoNotFinishEditing()
{
    PlotControlWidget controls;
    QSignalSpy finished(controls.data_points_box, &QAbstractSpinBox::editingFinished);

    QTest::keyClick(controls.data_points_box, Qt::Key_Up);
    QTest::keyClick(controls.data_points_box, Qt::Key_Up);

    // Each Up press adds one step, taking 500 to 502, yet neither press may count as finishing the
    // edit.
    QCOMPARE(controls.data_points_box->value(), 502);
    QCOMPARE(finished.count(), 0);
}

void TestPlotControlWidget::gridButtonSwapsIcon()
{
    PlotControlWidget controls;

    controls.grid_button->click();
    QVERIFY(!controls.grid_button->isChecked());
    QCOMPARE(iconImage(controls.grid_button->icon()), glyphImage("grid", buttonText()));
    controls.grid_button->click();
    QCOMPARE(iconImage(controls.grid_button->icon()), glyphImage("grid-off", buttonText()));
}

void TestPlotControlWidget::updateThemeRedrawsIcons()
{
    PlotControlWidget controls;
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    const QColor red(0xE0, 0x10, 0x10);
    palette.setColor(QPalette::ButtonText, red);
    // The palette is changed only around updateTheme and restored before the checks, so the icons
    // must keep the red they were drawn with when updateTheme ran.
    QApplication::setPalette(palette);

    controls.updateTheme();
    QApplication::setPalette(saved);

    QCOMPARE(iconImage(controls.save_button->icon()), glyphImage("content-save", red));
    QCOMPARE(iconImage(controls.clear_button->icon()), glyphImage("delete-forever", red));
    QCOMPARE(iconImage(controls.zero_button->icon()), glyphImage("null", red));
    // The grid button is still checked, so its redrawn glyph is "grid-off".
    QCOMPARE(iconImage(controls.grid_button->icon()), glyphImage("grid-off", red));
}

void TestPlotControlWidget::hoverPutsTipInStatusBar()
{
    QMainWindow window;
    auto *controls = new PlotControlWidget;
    window.setCentralWidget(controls);
    const QStatusBar *statusBar = window.statusBar();
    // The local, scene and global positions are all (5, 5); the point does not matter, only that
    // the widget receives an enter event.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));

    // Qt turns an enter event on a widget that has a status tip into a status tip event, which the
    // main window shows in its status bar.
    QApplication::sendEvent(controls->zero_button, &enter);

    QCOMPARE(statusBar->currentMessage(), QStringLiteral("Zero the reading to the current value."));
}

void TestPlotControlWidget::saveDialogReturnsChosenPath()
{
    PlotControlWidget controls;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString chosen = folder.filePath(QStringLiteral("counts.txt"));
    QString caption;
    QString startFolder;
    QStringList filters;
    QString selectedFilter;
    // Starting as "unset" means an empty result proves the callback read an empty name field, not
    // that it never ran.
    QString proposedName = QStringLiteral("unset");
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(chosen, [&](QFileDialog *dialog) {
        caption = dialog->windowTitle();
        startFolder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        // The name field is found by its object name among the dialog's child widgets.
        proposedName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
    }));

    const QString path = controls.showSaveDialog(folder.path());

    QVERIFY(answer.answered());
    QCOMPARE(path, chosen);
    QCOMPARE(caption, QStringLiteral("Save Plot Data"));
    QCOMPARE(startFolder, QDir(folder.path()).absolutePath());
    QCOMPARE(filters,
        QStringList({ QStringLiteral("CSV (Comma delimited) (*.csv)"),
            QStringLiteral("Text (Tab delimited) (*.txt)") }));
    // The CSV filter is preselected, and no file name is proposed.
    QCOMPARE(selectedFilter, filters.first());
    QCOMPARE(proposedName, QString());
}

void TestPlotControlWidget::cancelledSaveDialogReturnsNothing()
{
    PlotControlWidget controls;
    // Answering with an empty path acts as a cancel, and the method must then return an empty
    // string.
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath({}));

    const QString path = controls.showSaveDialog(QDir::tempPath());

    QVERIFY(answer.answered());
    QCOMPARE(path, QString());
}

void TestPlotControlWidget::typedNameTakesTheFilterSuffix_data()
{
    const QString csv = QStringLiteral("CSV (Comma delimited) (*.csv)");
    const QString text = QStringLiteral("Text (Tab delimited) (*.txt)");
    // Rows that use timeFilter save with the .csv suffix and must report with_time as true.
    const QString timed = PlotControlWidget::timeFilter();
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    // Empty: refused with the warning.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("withTime");

    // A name without a suffix takes the selected filter's suffix, a trailing dot included; a typed
    // .csv or .txt wins over the filter; any other suffix, including .CSV in capitals, is refused.
    QTest::newRow("no suffix, CSV") << "run1" << csv << "run1.csv" << false;
    QTest::newRow("no suffix, text") << "run1" << text << "run1.txt" << false;
    QTest::newRow("no suffix, CSV with time") << "run1" << timed << "run1.csv" << true;
    QTest::newRow("a trailing dot") << "run1." << text << "run1.txt" << false;
    QTest::newRow("typed .txt decides over CSV") << "run1.txt" << csv << "run1.txt" << false;
    QTest::newRow("typed .csv decides over text") << "run1.csv" << text << "run1.csv" << false;
    QTest::newRow("typed .txt with time") << "run1.txt" << timed << "run1.txt" << true;
    QTest::newRow("unknown suffix") << "run1.dat" << csv << "" << false;
    QTest::newRow("suffix in capitals") << "run1.CSV" << csv << "" << false;
}

void TestPlotControlWidget::typedNameTakesTheFilterSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, saved);
    QFETCH(bool, withTime);
    PlotControlWidget controls;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The warning answer can only be set up inside the file dialog's callback, once that dialog is
    // open, yet it must outlive the callback to be checked, hence the optional.
    std::optional<ModalDialogAnswer> warning;
    QString warningTitle;
    QString warningText;
    const ModalDialogAnswer answer(
        ModalDialogAnswer::choosePath(folder.filePath(typed), [&](QFileDialog *dialog) {
            dialog->selectNameFilter(filter);
            warning.emplace(ModalDialogAnswer::pressButton(QMessageBox::Ok, [&](QMessageBox *box) {
                warningTitle = box->windowTitle();
                warningText = box->text();
            }));
        }));

    // SaveChoice carries the final path and whether the time filter was chosen.
    const PlotControlWidget::SaveChoice choice = controls.showSavePlotDialog(folder.path());

    QVERIFY(answer.answered());
    if (saved.isEmpty()) {
        // On refusal the path is empty, and the warning quotes the typed name and suggests the
        // base name with .csv, which is "run1.csv" for both refused rows.
        QVERIFY(warning->answered());
        QCOMPARE(choice.path, QString());
        QCOMPARE(warningTitle, PlotControlWidget::fileTypeTitle());
        QVERIFY2(warningText.contains(QStringLiteral("\"%1\" names neither").arg(typed)),
            qPrintable(warningText));
        QVERIFY2(
            warningText.contains(QStringLiteral("such as \"run1.csv\"")), qPrintable(warningText));
        return;
    }
    // In accepted rows the warning was set up but never shown.
    QVERIFY(!warning->answered());
    QCOMPARE(choice.path, folder.filePath(saved));
    QCOMPARE(choice.with_time, withTime);
}

// A file of the name the filter's suffix completes is not replaced without asking.
void TestPlotControlWidget::suffixFromTheFilterAsksBeforeReplacing()
{
    PlotControlWidget controls;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An empty run1.txt is created, so the "run1" typed under the text filter completes to a file
    // that already exists.
    QFile existing(folder.filePath(QStringLiteral("run1.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    std::optional<ModalDialogAnswer> question;
    QString questionText;
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(
        folder.filePath(QStringLiteral("run1")), [&](QFileDialog *dialog) {
            dialog->selectNameFilter(QStringLiteral("Text (Tab delimited) (*.txt)"));
            // Pressing Yes confirms the replacement, so the completed path is returned.
            question.emplace(ModalDialogAnswer::pressButton(
                QMessageBox::Yes, [&](QMessageBox *box) { questionText = box->text(); }));
        }));

    const QString path = controls.showSaveDialog(folder.path());

    QVERIFY(answer.answered());
    QVERIFY(question->answered());
    QVERIFY2(
        questionText.contains(QStringLiteral("run1.txt already exists")), qPrintable(questionText));
    QCOMPARE(path, folder.filePath(QStringLiteral("run1.txt")));
}

void TestPlotControlWidget::recordDialogProposesTheName()
{
    PlotControlWidget controls;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The proposed name must appear verbatim in the name field.
    const QString proposed = QStringLiteral("SIPM-A1-1042 2026-12-17 11-25.csv");
    QString caption;
    QString startFolder;
    QString shownName;
    const ModalDialogAnswer answer(ModalDialogAnswer::choosePath(
        folder.filePath(QStringLiteral("lamp")), [&](QFileDialog *dialog) {
            caption = dialog->windowTitle();
            startFolder = dialog->directory().absolutePath();
            shownName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        }));

    const QString path = controls.showRecordDialog(folder.path(), proposed);

    QVERIFY(answer.answered());
    QCOMPARE(caption, QStringLiteral("Record to File"));
    QCOMPARE(startFolder, QDir(folder.path()).absolutePath());
    QCOMPARE(shownName, proposed);
    // Typing "lamp" under the default CSV filter saves as lamp.csv.
    QCOMPARE(path, folder.filePath(QStringLiteral("lamp.csv")));
}

void TestPlotControlWidget::recordingName_data()
{
    QTest::addColumn<QString>("detector");
    QTest::addColumn<QString>("name");

    // Slash, colon, backslash, question mark, tab and newline each become "_"; in "../x" only the
    // leading dot and the slash are replaced, giving "_._x". The time 11:25:59 appears as 11-25,
    // so the seconds are dropped, not rounded.
    QTest::newRow("product id and serial number") << "SIPM-A1-1042"
                                                  << "SIPM-A1-1042 2026-12-17 11-25.csv";
    QTest::newRow("separators and reserved characters") << "SIPM/A1:10\\42?"
                                                        << "SIPM_A1_10_42_ 2026-12-17 11-25.csv";
    QTest::newRow("leading dots and a folder above") << "../x"
                                                     << "_._x 2026-12-17 11-25.csv";
    QTest::newRow("control characters") << "A\tB\nC"
                                        << "A_B_C 2026-12-17 11-25.csv";
}

void TestPlotControlWidget::recordingName()
{
    QFETCH(QString, detector);
    QFETCH(QString, name);
    const QDateTime when(QDate(2026, 12, 17), QTime(11, 25, 59));

    const QString made = DataFileName::forRecording(detector, when);

    QCOMPARE(made, name);
    // Joining the name to a folder and taking its file name must give the name back, so no
    // separator is left to split it into folders.
    QCOMPARE(QFileInfo(QDir::temp().filePath(made)).fileName(), made);
}

void TestPlotControlWidget::confirmDelete_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("confirmed");

    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
    // Escape, like No, counts as not confirmed.
    QTest::newRow("escape") << int(QMessageBox::Escape) << false;
}

void TestPlotControlWidget::confirmDelete()
{
    QFETCH(int, button);
    QFETCH(bool, confirmed);
    PlotControlWidget controls;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    // The box and its buttons are gone once it is answered: keep which button it was.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    const ModalDialogAnswer answer(ModalDialogAnswer::pressButton(button, [&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        defaultButton = box->standardButton(box->defaultButton());
    }));

    // Only the Yes row returns true.
    QCOMPARE(controls.showConfirmDeleteDialog(), confirmed);

    QVERIFY(answer.answered());
    QCOMPARE(title, QStringLiteral("Clear Data"));
    QCOMPARE(text, QStringLiteral("Are you sure you want to clear the data?"));
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    // The default button must be No, with only Yes and No offered.
    QCOMPARE(defaultButton, QMessageBox::No);
}

QTEST_MAIN(TestPlotControlWidget)
#include "tst_plotcontrolwidget.moc"
