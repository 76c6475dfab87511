#pragma once

#include <QGroupBox>
#include <QString>

class AutoSizeControlButton;
class BoundedSpinBox;
class CheckableControlButton;
class ControlButton;
class QComboBox;
class QLabel;
class QShortcut;

// The panel under the read-outs: how many points the plot keeps, and the zero,
// grid, save and clear buttons; beneath them what the x axis shows, and the buttons
// that pause the view, set a marker, measure a stretch and show the marker list.
class PlotControlWidget : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int MINIMUM_POINTS = 10;
    static constexpr int MAXIMUM_POINTS = 9999999;
    static constexpr int INITIAL_POINTS = 500;
    // The x axis box's entries, in this order.
    enum XAxisEntry { READING_ENTRY, TIME_ENTRY };

    // What the user chose in the plot's save dialog.
    struct SaveChoice
    {
        QString path;
        // "CSV with time" was the selected filter.
        bool with_time = false;
    };

    explicit PlotControlWidget(QWidget *parent = nullptr);

    // Redraws the icons in the palette's ButtonText colour.
    void updateTheme();
    // The path the user chose, or an empty text when cancelled.
    QString showSaveDialog(const QString &starting_dir);
    // The save dialog of the plotted data: the same, with "CSV with time" as a
    // third filter.
    SaveChoice showSavePlotDialog(const QString &starting_dir);
    static QString timeFilter();
    // True only when the user answers Yes.
    bool showConfirmDeleteDialog();

    QLabel *const data_points_label;
    BoundedSpinBox *const data_points_box;
    CheckableControlButton *const zero_button;
    CheckableControlButton *const grid_button;
    AutoSizeControlButton *const save_button;
    AutoSizeControlButton *const clear_button;
    QLabel *const x_axis_label;
    QComboBox *const x_axis_box;
    // Checked while the view is paused; it then offers "Live".
    ControlButton *const pause_button;
    ControlButton *const marker_button;
    ControlButton *const measure_button;
    ControlButton *const markers_button;
    // Key M anywhere in the window; a text field that has the focus takes the key.
    QShortcut *const marker_shortcut;

private:
    void showPauseState(bool paused);
};
