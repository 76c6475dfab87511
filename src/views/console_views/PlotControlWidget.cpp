#include "PlotControlWidget.h"

#include "AutoSizeControlButton.h"
#include "BoundedSpinBox.h"
#include "CheckableControlButton.h"
#include "ControlButton.h"
#include "NamedIcon.h"
#include "WidgetUtilities.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QShortcut>

namespace {

const QString SAVE_ICON = QStringLiteral("content-save");
const QString CLEAR_ICON = QStringLiteral("delete-forever");
const QString PAUSE_ICON = QStringLiteral("pause");
const QString LIVE_ICON = QStringLiteral("play");
const QString MARKER_ICON = QStringLiteral("map-marker-plus");
const QString MEASURE_ICON = QStringLiteral("ruler");
const QString MARKERS_ICON = QStringLiteral("format-list-numbered");
const QString CSV_FILTER = QStringLiteral("CSV (Comma delimited) (*.csv)");
const QString TEXT_FILTER = QStringLiteral("Text (Tab delimited) (*.txt)");
// Under the text, so that a button reads like the ones beside it.
constexpr int LABELLED_HEIGHT = 56;

QIcon mdi(const QString &glyph)
{
    return NamedIcon::icon(IconFont::MaterialDesignIcons, glyph);
}

ControlButton *labelledButton(const QString &glyph, const QString &text, QWidget *parent)
{
    auto *button = new ControlButton(mdi(glyph), text, LABELLED_HEIGHT, 50, parent);
    button->setIconSize(QSize(24, 24));
    return button;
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
    , x_axis_label(new QLabel(tr("X Axis:"), this))
    , x_axis_box(new QComboBox(this))
    , pause_button(labelledButton(PAUSE_ICON, tr("Pause View"), this))
    , marker_button(labelledButton(MARKER_ICON, tr("Marker"), this))
    , measure_button(labelledButton(MEASURE_ICON, tr("Measure"), this))
    , markers_button(labelledButton(MARKERS_ICON, tr("Markers"), this))
    , marker_shortcut(new QShortcut(QKeySequence(Qt::Key_M), this))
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

    x_axis_box->insertItem(READING_ENTRY, tr("Reading"));
    x_axis_box->insertItem(TIME_ENTRY, tr("Time (s)"));
    pause_button->setCheckable(true);
    measure_button->setCheckable(true);
    markers_button->setCheckable(true);
    marker_shortcut->setContext(Qt::WindowShortcut);
    connect(pause_button, &QAbstractButton::toggled, this, &PlotControlWidget::showPauseState);
    set_hover_tips(tr("Show the readings along the x axis by their number or by the time "
                      "they arrived, in seconds."),
        x_axis_label, x_axis_box);
    set_hover_tips(tr("Freeze what the plot shows while the readings go on; Live scrolls "
                      "with them again."),
        pause_button);
    set_hover_tips(tr("Mark the latest reading with a numbered marker (key M)."), marker_button);
    set_hover_tips(tr("Show the statistics of the view, and drag across the plot to measure "
                      "a stretch (Shift-drag measures at any time)."),
        measure_button);
    set_hover_tips(tr("Show the list of markers."), markers_button);

    auto *buttons = new QGridLayout;
    buttons->addWidget(zero_button, 0, 0);
    buttons->addWidget(grid_button, 0, 1);
    buttons->addWidget(save_button, 1, 0);
    buttons->addWidget(clear_button, 1, 1);

    auto *viewButtons = new QGridLayout;
    viewButtons->addWidget(pause_button, 0, 0);
    viewButtons->addWidget(marker_button, 0, 1);
    viewButtons->addWidget(measure_button, 1, 0);
    viewButtons->addWidget(markers_button, 1, 1);

    auto *layout = new QGridLayout(this);
    layout->addWidget(data_points_label, 0, 0);
    layout->addWidget(data_points_box, 0, 1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->addWidget(x_axis_label, 2, 0);
    layout->addWidget(x_axis_box, 2, 1);
    layout->addLayout(viewButtons, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
}

void PlotControlWidget::updateTheme()
{
    const QColor colour = QApplication::palette().color(QPalette::ButtonText);
    save_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, SAVE_ICON, colour));
    clear_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, CLEAR_ICON, colour));
    zero_button->changeIcon(zero_button->isChecked());
    grid_button->changeIcon(grid_button->isChecked());
    showPauseState(pause_button->isChecked());
    marker_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, MARKER_ICON, colour));
    measure_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, MEASURE_ICON, colour));
    markers_button->setIcon(NamedIcon::icon(IconFont::MaterialDesignIcons, MARKERS_ICON, colour));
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

void PlotControlWidget::showPauseState(bool paused)
{
    pause_button->setIcon(mdi(paused ? LIVE_ICON : PAUSE_ICON));
    pause_button->setText(paused ? tr("Live") : tr("Pause View"));
}
