#pragma once

#include <QGroupBox>
#include <QString>

class AutoSizeControlButton;
class BoundedSpinBox;
class CheckableControlButton;
class QLabel;

// The panel under the read-outs: how many points the plot keeps, and the zero,
// grid, save and clear buttons.
class PlotControlWidget : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int MINIMUM_POINTS = 10;
    static constexpr int MAXIMUM_POINTS = 9999999;
    static constexpr int INITIAL_POINTS = 500;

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
    // The path the user chose, or an empty text when cancelled. A name typed without a
    // suffix takes the chosen filter's; one that names no data file is refused with a
    // warning that says what to type, and gives an empty text too.
    QString showSaveDialog(const QString &starting_dir);
    // The save dialog of the plotted data: the same, with "CSV with time" as a
    // third filter.
    SaveChoice showSavePlotDialog(const QString &starting_dir);
    // The file to record to, with the proposed name in the starting folder.
    QString showRecordDialog(const QString &starting_dir, const QString &proposed_name);
    static QString timeFilter();
    // True only when the user answers Yes.
    bool showConfirmDeleteDialog();
    // The title of the warning about a name that is no data file's.
    static QString fileTypeTitle();

    QLabel *const data_points_label;
    BoundedSpinBox *const data_points_box;
    CheckableControlButton *const zero_button;
    CheckableControlButton *const grid_button;
    AutoSizeControlButton *const save_button;
    AutoSizeControlButton *const clear_button;

private:
    SaveChoice askDataFile(const QString &caption, const QString &starting_dir,
        const QString &proposed_name, const QStringList &filters);
    bool confirmReplace(const QString &path);
};
