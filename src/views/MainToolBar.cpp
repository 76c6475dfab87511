/*
 * Builds the toolbar from left to right in groups parted by separators: search and the device
 * list, precision, baseline with automatic zeroing, temperature compensation, and run. Each
 * checkable action's toggled signal redraws its own icon from the glyph map for its checked state,
 * so the icon follows the check however it changes. updateTheme redraws every icon after the
 * palette changes. The constructor ends with pdConnected(false), so the toolbar starts in its
 * disconnected state.
 */
#include "MainToolBar.h"

#include "AddressBox.h"
#include "BoundedSpinBox.h"
#include "IconFont.h"
#include "NamedIcon.h"
#include "WidgetUtilities.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>

namespace {

constexpr GlyphName SEARCH_GLYPH { IconFont::MaterialDesignIcons, "refresh" };
constexpr GlyphName AUTO_BASELINE_GLYPH { IconFont::Phosphor, "arrows-out-line-vertical-bold" };

constexpr int BASELINE_LIMIT = 10000;

QIcon materialIcon(const QString &glyph)
{
    return NamedIcon::icon(IconFont::MaterialDesignIcons, glyph);
}

} // namespace

MainToolBar::MainToolBar(QWidget *parent)
    : QToolBar(parent)
{
    // Right clicks are not passed on to the parent, so no context menu opens over the toolbar.
    setContextMenuPolicy(Qt::PreventContextMenu);
    _addSearchControls();
    addSeparator();
    _addPrecisionControls();
    addSeparator();
    _addBaselineControls();
    addSeparator();
    _addTempCompAction();
    addSeparator();
    _addRunAction();
    addSeparator();
    pdConnected(false);
}

void MainToolBar::_addSearchControls()
{
    search_action
        = addAction(NamedIcon::icon(SEARCH_GLYPH), tr("&Search for Tavrin Photodetectors"));
    search_action->setStatusTip(tr("Search for connected Tavrin Photodetectors over USB."));

    address_box = new AddressBox(this);
    addWidget(address_box);

    // The glyph is the one for the unchecked state, since each action starts unchecked.
    connect_action = addAction(
        materialIcon(connect_icon.value(false)), tr("&Connect to the selected photodetector"));
    connect_action->setStatusTip(tr("Connect to the selected photodetector."));
    connect_action->setCheckable(true);
    // Each toggle redraws the icon and rewrites the text, whether the user or the code changes the
    // check.
    connect(connect_action, &QAction::toggled, this, &MainToolBar::connectTriggered);
}

void MainToolBar::_addPrecisionControls()
{
    precision_label = new QLabel(tr("  Precision: "), this);
    precision_box = new QComboBox(this);
    // The item data is the precision level the detector understands.
    precision_box->addItem(QStringLiteral("High"), 3);
    precision_box->addItem(QStringLiteral("Medium"), 2);
    precision_box->addItem(QStringLiteral("Low"), 1);
    set_hover_tips(tr("Select the precision of the photodetector. Higher precision gives more "
                      "accurate but slower measurements."),
        precision_label, precision_box);
    addWidget(precision_label);
    addWidget(precision_box);
}

void MainToolBar::_addBaselineControls()
{
    baseline_label = new QLabel(tr("  Baseline Adjustment: "), this);
    baseline_spinbox = new BoundedSpinBox(this);
    // The value runs from -10000 to 10000 in steps of one and starts at zero.
    baseline_spinbox->setRange(-BASELINE_LIMIT, BASELINE_LIMIT);
    baseline_spinbox->setSingleStep(1);
    baseline_spinbox->setValue(0);
    // Report a typed value only once editing is confirmed, not at every key.
    baseline_spinbox->setKeyboardTracking(false);
    set_hover_tips(
        tr("Adjust the baseline of the photodetector readings."), baseline_label, baseline_spinbox);
    addWidget(baseline_label);
    addWidget(baseline_spinbox);

    const QString autoBaselineText = tr("Automatically set the baseline to zero the reading.");
    auto_baseline_action = addAction(NamedIcon::icon(AUTO_BASELINE_GLYPH), autoBaselineText);
    auto_baseline_action->setStatusTip(autoBaselineText);
}

void MainToolBar::_addTempCompAction()
{
    temp_comp_action = addAction(
        materialIcon(temp_comp_icon.value(false)), tr("Toggle temperature compensation"));
    temp_comp_action->setStatusTip(tr("Toggle temperature compensation."));
    temp_comp_action->setCheckable(true);
    connect(temp_comp_action, &QAction::toggled, this, &MainToolBar::tempCompTriggered);
    // This sets the unchecked icon in icon_colour and the "now off" tip straight away. The toggled
    // signal would not run until the first change.
    tempCompTriggered(false);
}

void MainToolBar::_addRunAction()
{
    run_action = addAction(materialIcon(run_icon.value(false)), tr("Run"));
    run_action->setStatusTip(tr("Start or stop measurement."));
    run_action->setCheckable(true);
    connect(run_action, &QAction::toggled, this, &MainToolBar::runTriggered);
}

void MainToolBar::pdConnected(bool connected)
{
    // The device controls and the search pair are always set to opposite states.
    baseline_spinbox->setEnabled(connected);
    auto_baseline_action->setEnabled(connected);
    temp_comp_action->setEnabled(connected);
    precision_box->setEnabled(connected);
    run_action->setEnabled(connected);
    search_action->setEnabled(!connected);
    address_box->setEnabled(!connected);
}

// This setEnabled stands beside QWidget's and does not override it, so a call through a QWidget
// pointer reaches QWidget::setEnabled instead.
void MainToolBar::setEnabled(bool enabled)
{
    pdConnected(enabled);
    connect_action->setEnabled(enabled);
    // For false, pdConnected(false) has just turned search and the device list on, so they are
    // turned off again. For true they stay off, as pdConnected(true) left them.
    if (enabled)
        return;
    search_action->setEnabled(false);
    address_box->setEnabled(false);
}

void MainToolBar::connectTriggered(bool checked)
{
    connect_action->setIcon(_iconFor(connect_icon, checked));
    // The text names what a click would do next.
    const QString text = checked ? tr("Disconnect from the selected photodetector.")
                                 : tr("Connect to the selected photodetector.");
    connect_action->setText(text);
    connect_action->setStatusTip(text);
}

void MainToolBar::tempCompTriggered(bool checked)
{
    temp_comp_action->setIcon(_iconFor(temp_comp_icon, checked));
    // The checked look of a tool button is faint in the dark theme: the tip says it.
    temp_comp_action->setToolTip(checked ? tr("Toggle temperature compensation (now on)")
                                         : tr("Toggle temperature compensation (now off)"));
}

void MainToolBar::runTriggered(bool checked)
{
    run_action->setIcon(_iconFor(run_icon, checked));
}

void MainToolBar::updateTheme()
{
    // The colour is read again so that later redraws through _iconFor also use the new palette.
    icon_colour = QGuiApplication::palette().color(QPalette::ButtonText);
    search_action->setIcon(NamedIcon::icon(SEARCH_GLYPH, icon_colour));
    auto_baseline_action->setIcon(NamedIcon::icon(AUTO_BASELINE_GLYPH, icon_colour));
    // Each toggling action keeps the glyph for its current checked state.
    connect_action->setIcon(_iconFor(connect_icon, connect_action->isChecked()));
    temp_comp_action->setIcon(_iconFor(temp_comp_icon, temp_comp_action->isChecked()));
    run_action->setIcon(_iconFor(run_icon, run_action->isChecked()));
}

QIcon MainToolBar::_iconFor(const QMap<bool, QString> &icons, bool checked) const
{
    // Every map holds both keys, so the glyph name is never empty.
    return NamedIcon::icon(IconFont::MaterialDesignIcons, icons.value(checked), icon_colour);
}
