#include "PlotControlWidget.h"

#include "AutoSizeControlButton.h"
#include "BoundedSpinBox.h"
#include "CheckableControlButton.h"
#include "NamedIcon.h"
#include "WidgetUtilities.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>

namespace {

const QString SAVE_ICON = QStringLiteral("content-save");
const QString CLEAR_ICON = QStringLiteral("delete-forever");
const QString CSV_FILTER = QStringLiteral("CSV (Comma delimited) (*.csv)");
const QString TEXT_FILTER = QStringLiteral("Text (Tab delimited) (*.txt)");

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
    const QColor colour = QApplication::palette().color(QPalette::ButtonText);
    save_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, SAVE_ICON, colour));
    clear_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, CLEAR_ICON, colour));
    zero_button->changeIcon(zero_button->isChecked());
    grid_button->changeIcon(grid_button->isChecked());
}

QString PlotControlWidget::showSaveDialog(const QString &starting_dir)
{
    return QFileDialog::getSaveFileName(this, tr("Save Plot Data"), starting_dir,
        QStringList { CSV_FILTER, TEXT_FILTER }.join(QStringLiteral(";;")));
}

PlotControlWidget::SaveChoice PlotControlWidget::showSavePlotDialog(const QString &starting_dir)
{
    QString selected;
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Plot Data"), starting_dir,
        QStringList { CSV_FILTER, TEXT_FILTER, timeFilter() }.join(QStringLiteral(";;")),
        &selected);
    return { path, selected == timeFilter() };
}

QString PlotControlWidget::timeFilter()
{
    return tr("CSV with time (*.csv)");
}

bool PlotControlWidget::showConfirmDeleteDialog()
{
    const QMessageBox::StandardButton answer = QMessageBox::question(this, tr("Clear Data"),
        tr("Are you sure you want to clear the data?"), QMessageBox::Yes | QMessageBox::No,
        QMessageBox::No);
    return answer == QMessageBox::Yes;
}
