#pragma once

#include "models/data_models/RatioSeries.h"

#include <QColor>
#include <QWidget>

class DenseLineGraph;
class QCPAxis;
class QComboBox;
class QLabel;
class SingleYPlot;

// Every detector's counts on one time axis, each curve in a colour of its own and
// named in the legend, and the ratio of two of them (signal over reference) on an
// axis of its own at the right. Under the plot: the choice of the ratio, its
// statistics for what the plot shows and a note of what the ratio leaves out.
class AllDetectorsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CURVE_WIDTH = 2;
    static constexpr int RATIO_WIDTH = 2;
    // Colours that stay apart from one another on both themes' backgrounds.
    static constexpr int CURVE_COLOURS = 16;
    // The signal box's first entry.
    static constexpr int NO_RATIO_ENTRY = 0;

    explicit AllDetectorsView(QWidget *parent = nullptr);

    // Colour number index of the curves, index from 0 to CURVE_COLOURS - 1.
    static QColor curveColour(int index);

    // A curve for the counts of the detector `name`, named so in the legend.
    DenseLineGraph *addCurve(const QString &name, const QColor &colour);
    // The curve and its legend entry go.
    void removeCurve(DenseLineGraph *curve);

    // Axes, text and background from the application palette for theme "dark" or any
    // other; the ratio curve in the text's colour, apart from every detector's.
    void setTheme(const QString &theme);

    void showStatistics(const RatioSeries::Statistics &statistics);
    // Dashes in every figure.
    void clearStatistics();
    void setNote(const QString &text);

    SingleYPlot *const plot;
    QCPAxis *const ratio_axis;
    DenseLineGraph *const ratio_curve;
    // "No ratio" first, then the detectors.
    QComboBox *const signal_box;
    QComboBox *const reference_box;
    QLabel *const pairs_label;
    QLabel *const mean_label;
    QLabel *const deviation_label;
    QLabel *const error_label;
    QLabel *const minimum_label;
    QLabel *const maximum_label;
    QLabel *const note_label;

signals:
    // The page came into sight: what changed while it was hidden is drawn now.
    void shown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setUpRatioAxis();
    QWidget *ratioBar();
};
