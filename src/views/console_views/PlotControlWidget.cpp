/*
 * Builds the plot's control panel and runs its file and confirmation dialogs. The save and record
 * entry points all go through askDataFile. That runs a modal save dialog and completes the typed
 * name against the chosen filter through DataFileName. It warns and gives up on a name that cannot
 * be completed, and asks before replacing a file the dialog never saw. A cancelled or refused
 * dialog yields an empty path, which callers test for.
 */
#include "PlotControlWidget.h"

#include "AutoSizeControlButton.h"
#include "BoundedSpinBox.h"
#include "CheckableControlButton.h"
#include "DataFileName.h"
#include "NamedIcon.h"
#include "WidgetUtilities.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>

namespace {

const QString SAVE_ICON = QStringLiteral("content-save");
const QString CLEAR_ICON = QStringLiteral("delete-forever");
const QString CSV_FILTER = QStringLiteral("CSV (Comma delimited) (*.csv)");
const QString TEXT_FILTER = QStringLiteral("Text (Tab delimited) (*.txt)");

// Icons made here get no colour argument; updateTheme later redraws the save and clear icons in
// the palette's ButtonText colour.
QIcon mdi(const QString &glyph)
{
    return NamedIcon::icon(IconFont::MaterialDesignIcons, glyph);
}

} // namespace

PlotControlWidget::PlotControlWidget(QWidget *parent)
    : QGroupBox(parent)
    , data_points_label(new QLabel(QStringLiteral("Data Points:"), this))
    , data_points_box(new BoundedSpinBox(this))
    , zero_button(new CheckableControlButton(QStringLiteral("null"), {}, this))
    , grid_button(
          new CheckableControlButton(QStringLiteral("grid"), QStringLiteral("grid-off"), this))
    , save_button(new AutoSizeControlButton(mdi(SAVE_ICON), {}, 50, 50, this))
    , clear_button(new AutoSizeControlButton(mdi(CLEAR_ICON), {}, 50, 50, this))
{
    // The range is set before the value so that 500 lies inside 10..9999999. With keyboard
    // tracking off, a typed number is taken on Enter or when focus leaves, not at each keystroke.
    data_points_box->setRange(MINIMUM_POINTS, MAXIMUM_POINTS);
    data_points_box->setValue(INITIAL_POINTS);
    data_points_box->setKeyboardTracking(false);
    // Checked means the grid is shown, as it is from the start.
    grid_button->setChecked(true);

    set_hover_tips(QStringLiteral("Set the number of data points to display in the plots."),
        data_points_label, data_points_box);
    set_hover_tips(tr("Zero the reading to the current value."), zero_button);
    set_hover_tips(tr("Toggle the grid on the plot."), grid_button);
    set_hover_tips(tr("Save data displayed in the plots to file."), save_button);
    set_hover_tips(tr("Clear the data from the plots."), clear_button);

    // Two rows of two buttons, placed under the data-points row across both columns of the outer
    // grid. Column 1 stretches so the spin box takes any spare width.
    auto *buttons = new QGridLayout;
    buttons->addWidget(zero_button, 0, 0);
    buttons->addWidget(grid_button, 0, 1);
    buttons->addWidget(save_button, 1, 0);
    buttons->addWidget(clear_button, 1, 1);

    auto *layout = new QGridLayout(this);
    layout->addWidget(data_points_label, 0, 0);
    layout->addWidget(data_points_box, 0, 1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
}

void PlotControlWidget::updateTheme()
{
    // The colour is read from the application palette at call time, so this must run after a theme
    // change. The checkable buttons redraw through changeIcon with their current checked state.
    const QColor colour = QApplication::palette().color(QPalette::ButtonText);
    save_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, SAVE_ICON, colour));
    clear_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, CLEAR_ICON, colour));
    zero_button->changeIcon(zero_button->isChecked());
    grid_button->changeIcon(grid_button->isChecked());
}

QString PlotControlWidget::showSaveDialog(const QString &starting_dir)
{
    // Only the path is returned; this dialog offers no time filter, so with_time would always be
    // false here.
    return askDataFile(tr("Save Plot Data"), starting_dir, {}, { CSV_FILTER, TEXT_FILTER }).path;
}

PlotControlWidget::SaveChoice PlotControlWidget::showSavePlotDialog(const QString &starting_dir)
{
    return askDataFile(
        tr("Save Plot Data"), starting_dir, {}, { CSV_FILTER, TEXT_FILTER, timeFilter() });
}

QString PlotControlWidget::showRecordDialog(
    const QString &starting_dir, const QString &proposed_name)
{
    return askDataFile(
        tr("Record to File"), starting_dir, proposed_name, { CSV_FILTER, TEXT_FILTER })
        .path;
}

PlotControlWidget::SaveChoice PlotControlWidget::askDataFile(const QString &caption,
    const QString &starting_dir, const QString &proposed_name, const QStringList &filters)
{
    QFileDialog dialog(this, caption, starting_dir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (!proposed_name.isEmpty())
        dialog.selectFile(proposed_name);
    // Cancel or an empty selection gives a default SaveChoice: an empty path and with_time false.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString typed = dialog.selectedFiles().constFirst();
    const QString filter = dialog.selectedNameFilter();
    const QString path = DataFileName::completed(typed, filter);
    // An empty completion is refused, and DataFileName's advice for the name as typed is shown
    // under fileTypeTitle.
    if (path.isEmpty()) {
        QMessageBox::warning(this, fileTypeTitle(), DataFileName::advice(typed));
        return {};
    }
    // The dialog asked only about the name as typed.
    if (path != typed && QFileInfo::exists(path) && !confirmReplace(path))
        return {};
    // with_time compares the selected filter's text with timeFilter(). Picking "CSV with time
    // (*.csv)" gives true, while the plain CSV filter, with the same suffix, gives false.
    return { path, filter == timeFilter() };
}

bool PlotControlWidget::confirmReplace(const QString &path)
{
    const QMessageBox::StandardButton answer = QMessageBox::question(this, tr("Replace File?"),
        tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default button, so pressing Enter alone never replaces the file.
    return answer == QMessageBox::Yes;
}

QString PlotControlWidget::fileTypeTitle()
{
    return tr("Not a Data File Name");
}

QString PlotControlWidget::timeFilter()
{
    // tr runs at each call, and both the filter list and the with_time test use this text, so they
    // match under any translation.
    return tr("CSV with time (*.csv)");
}

bool PlotControlWidget::showConfirmDeleteDialog()
{
    const QMessageBox::StandardButton answer = QMessageBox::question(this, tr("Clear Data"),
        tr("Are you sure you want to clear the data?"), QMessageBox::Yes | QMessageBox::No,
        QMessageBox::No);
    // No is the default button here too, so Enter alone leaves the data in place.
    return answer == QMessageBox::Yes;
}
