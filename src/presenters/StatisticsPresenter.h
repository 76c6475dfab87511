#pragma once

#include "models/data_models/SampleAxis.h"
#include "views/console_views/StatisticsPanel.h"

#include <QObject>
#include <QString>

#include <optional>

class DataPlotPresenter;
class DataPlotWidget;
class QCPItemRect;
class QCustomPlot;
struct StretchStatistics;

// The statistics of a stretch of the plot's readings: number, time span, mean,
// standard deviation, standard error, extremes and the ratio of the variance to the
// mean, this last of the detector's absolute counts. With Measure on, the panel shows
// them for the selected stretch, or for what the view shows while nothing is selected;
// a drag across the plot selects (with Shift also while Measure is off, which turns it
// on), a click clears.
//
// A selection belongs to its readings: it stays on them as the ring scrolls, and
// shrinks as its oldest readings leave. The figures come from the buffer's block
// sums, so a stretch of millions of readings costs no more than a short one; they are
// worked out again whenever the plot is drawn.
//
// "Zero to Mean" asks for the zero offset that takes the mean of what is measured to 0.
class StatisticsPresenter : public QObject
{
    Q_OBJECT

public:
    // By sequence number in the plot's buffer, both included.
    struct Selection
    {
        qint64 first = 0;
        qint64 last = 0;

        bool operator==(const Selection &) const = default;
    };

    StatisticsPresenter(DataPlotWidget *plot_view, StatisticsPanel *panel, DataPlotPresenter *plot,
        QObject *parent = nullptr);

    bool isMeasuring() const { return m_measuring; }
    std::optional<Selection> selection() const { return m_selection; }
    // What Copy puts on the clipboard: what the panel shows, one line each.
    QString text() const;
    // The sequence numbers of the readings the figures are of now, and whether they are
    // the selection's.
    struct Scope
    {
        Selection sequences;
        bool selected = false;

        bool operator==(const Scope &) const = default;
    };
    std::optional<Scope> scope() const;

    // The band that shows a selected stretch on `plot`, hidden until one is chosen.
    static QCPItemRect *selectionBand(QCustomPlot *plot);
    // A time in milliseconds as the panel writes it, in seconds.
    static QString secondsText(qint64 milliseconds);
    // The panel's lines for the figures of a stretch, and the ratio given.
    static QList<StatisticsPanel::Figure> figureList(
        const StretchStatistics &figures, const StatisticsPanel::Figure &ratio);
    // Variance over mean of the absolute counts, the counts as shown plus `shift`; with
    // no shift, not given for the reason `missing`.
    static StatisticsPanel::Figure ratioFigure(
        const StretchStatistics &figures, std::optional<qint64> shift, const QString &missing);

public slots:
    void setMeasuring(bool on);
    void clearSelection();
    // Works the figures out afresh and shows them.
    void refresh();
    void copy();
    // Asks for the zero offset that brings the mean of what is measured to 0.
    void zeroToMean();

signals:
    // The offset to take off the detector's counts, as the zero takes the live count.
    void zero_to_signal(qint64 offset);
    // The panel shows figures worked out afresh.
    void refreshed();

private:
    // The positions the figures are of now, and whether they are the selection's.
    struct Covered
    {
        std::optional<SampleAxis::Stretch> stretch;
        bool selected = false;
        // Readings of the selection have left the ring.
        bool clipped = false;
    };

    void dragged(double from, double to);
    void selected(double from, double to);
    void select(double from, double to);
    Covered covered() const;
    // The selection's positions in the ring now, if any of its readings are left.
    std::optional<SampleAxis::Stretch> selectedPositions() const;
    void placeBand();
    // Variance over mean of the absolute counts, or why it cannot be given.
    StatisticsPanel::Figure absoluteRatio(
        const Covered &covered, const StretchStatistics &figures) const;
    QString scopeText(const Covered &covered, const StretchStatistics &figures) const;

    DataPlotWidget *const m_plot_view;
    StatisticsPanel *const m_panel;
    DataPlotPresenter *const m_plot;
    QCPItemRect *const m_band;
    bool m_measuring = false;
    std::optional<Selection> m_selection;
};
