#pragma once

#include "SteadyWidthToolButton.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QShortcut;
class QToolButton;

// The strip under the plot: what the x axis shows, and the buttons that pause the
// view, set a marker, measure a stretch and show the marker list. Small, so that
// the window keeps the least size it had without them.
class PlotViewBar : public QWidget
{
    Q_OBJECT

public:
    // The x axis box's entries, in this order.
    enum XAxisEntry { READING_ENTRY, TIME_ENTRY };

    explicit PlotViewBar(QWidget *parent = nullptr);

    // Redraws the icons in the palette's ButtonText colour.
    void updateTheme();

    QLabel *const x_axis_label;
    QComboBox *const x_axis_box;
    // Checked while the view is paused; it then offers "Live". As wide in both states,
    // so that the buttons after it never move.
    SteadyWidthToolButton *const pause_button;
    QToolButton *const marker_button;
    QToolButton *const measure_button;
    QToolButton *const markers_button;
    // Key M anywhere in the window; a text field that has the focus takes the key, a
    // number field does not.
    QShortcut *const marker_shortcut;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPauseState(bool paused);
};
