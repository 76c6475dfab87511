/*
 * Builds the strip of x-axis choice and tool buttons under the plot, and lets key M reach the
 * marker shortcut while a number field has the focus. The pause button's icon and text follow its
 * checked state through showPauseState. updateTheme rebuilds every icon from the current palette.
 * When the bar is shown, it filters each spin box in its window, and eventFilter releases only a
 * plain M from their shortcut override.
 */
#include "PlotViewBar.h"

#include "NamedIcon.h"
#include "SteadyWidthToolButton.h"
#include "WidgetUtilities.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

namespace {

const QString PAUSE_ICON = QStringLiteral("pause");
const QString LIVE_ICON = QStringLiteral("play");
const QString MARKER_ICON = QStringLiteral("map-marker-plus");
const QString MEASURE_ICON = QStringLiteral("ruler");
const QString MARKERS_ICON = QStringLiteral("format-list-numbered");
// Also sets the gap after the x-axis box: half of it, 10 pixels.
constexpr int ICON_SIZE = 20;

QIcon mdi(const QString &glyph)
{
    return NamedIcon::icon(IconFont::MaterialDesignIcons, glyph);
}

// Icon-only buttons keep their text too: it names them to screen readers and tests.
template <typename Button = QToolButton>
Button *barButton(const QString &glyph, const QString &text, Qt::ToolButtonStyle style,
    bool checkable, QWidget *parent)
{
    // Button defaults to QToolButton; the pause button asks for SteadyWidthToolButton so its width
    // can stay fixed while its text changes.
    auto *button = new Button(parent);
    button->setIcon(mdi(glyph));
    button->setText(text);
    button->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
    button->setToolButtonStyle(style);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    return button;
}

} // namespace

PlotViewBar::PlotViewBar(QWidget *parent)
    : QWidget(parent)
    , x_axis_label(new QLabel(tr("X Axis:"), this))
    , x_axis_box(new QComboBox(this))
    , pause_button(barButton<SteadyWidthToolButton>(
          PAUSE_ICON, tr("Pause View"), Qt::ToolButtonTextBesideIcon, true, this))
    , marker_button(barButton(MARKER_ICON, tr("Marker"), Qt::ToolButtonIconOnly, false, this))
    , measure_button(barButton(MEASURE_ICON, tr("Measure"), Qt::ToolButtonIconOnly, true, this))
    , markers_button(barButton(MARKERS_ICON, tr("Markers"), Qt::ToolButtonIconOnly, true, this))
    , marker_shortcut(new QShortcut(QKeySequence(Qt::Key_M), this))
{
    // The items are inserted at the enum's values, so the box's current index can be compared
    // directly with READING_ENTRY or TIME_ENTRY.
    x_axis_box->insertItem(READING_ENTRY, tr("Reading"));
    x_axis_box->insertItem(TIME_ENTRY, tr("Time (s)"));
    // Both texts are given up front, so the button is sized for the wider one before either is
    // shown.
    pause_button->setTexts({ tr("Pause View"), tr("Live") });
    // With WindowShortcut, M works anywhere in this bar's window, not only when the bar has the
    // focus.
    marker_shortcut->setContext(Qt::WindowShortcut);
    connect(pause_button, &QAbstractButton::toggled, this, &PlotViewBar::showPauseState);
    set_hover_tips(tr("Show the readings along the x axis by their number or by the time "
                      "they arrived, in seconds."),
        x_axis_label, x_axis_box);
    set_hover_tips(tr("Freeze what the plot shows while the readings go on; Live scrolls "
                      "with them again."),
        pause_button);
    set_hover_tips(
        tr("Marker: mark the latest reading with a numbered marker (key M)."), marker_button);
    set_hover_tips(tr("Measure: show the statistics of the view, and drag across the plot "
                      "to measure a stretch (Shift-drag measures at any time)."),
        measure_button);
    set_hover_tips(tr("Markers: show the list of markers."), markers_button);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(x_axis_label);
    layout->addWidget(x_axis_box);
    layout->addSpacing(ICON_SIZE / 2);
    for (QToolButton *button : std::initializer_list<QToolButton *> {
             pause_button, marker_button, measure_button, markers_button })
        layout->addWidget(button);
    layout->addStretch();
}

void PlotViewBar::updateTheme()
{
    // Replaying the current checked state gives the pause button the right icon in the new
    // colours.
    showPauseState(pause_button->isChecked());
    marker_button->setIcon(mdi(MARKER_ICON));
    measure_button->setIcon(mdi(MEASURE_ICON));
    markers_button->setIcon(mdi(MARKERS_ICON));
}

void PlotViewBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A number field claims every letter key and then refuses the letter; the window
    // often opens with one focused. Installing again replaces the earlier filter.
    for (QAbstractSpinBox *field : window()->findChildren<QAbstractSpinBox *>())
        field->installEventFilter(this);
}

bool PlotViewBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only ShortcutOverride is looked at; every other event reaches the field untouched.
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const auto *field = qobject_cast<QAbstractSpinBox *>(watched);
    // The field must belong to this bar's window, and the key must be exactly M with no modifiers.
    // Shift+M or Ctrl+M stay with the field.
    if (field == nullptr || field->window() != window()
        || key->keyCombination() != QKeyCombination(Qt::Key_M))
        return false;
    // Unclaimed, the key goes to the window's shortcut.
    event->ignore();
    // Returning true keeps the field's own handler from accepting the override, which would claim
    // the key again.
    return true;
}

void PlotViewBar::showPauseState(bool paused)
{
    // The button offers the action it would take: while paused it shows the play icon and "Live".
    pause_button->setIcon(mdi(paused ? LIVE_ICON : PAUSE_ICON));
    pause_button->setText(paused ? tr("Live") : tr("Pause View"));
}
