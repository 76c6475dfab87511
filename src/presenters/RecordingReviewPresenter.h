#pragma once

#include "models/data_models/ReducedCurve.h"
#include "presenters/CountingStatisticsRunner.h"
#include "presenters/RecordingOpener.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class MarkerLine;
class QCPItemRect;
class RecordingWindow;

// Shows a recording read back in a RecordingWindow, which owns it. The curve is drawn
// from the reduced samples of the view, as the live plot draws its own; the statistics
// are of what the view shows, or of the stretch dragged across the plot (a click
// clears it), and the Allan deviation and histogram follow them, worked out on the
// thread pool once the view has settled for SETTLE_MS.
class RecordingReviewPresenter : public QObject
{
    Q_OBJECT

public:
    // Event rows beyond this many are counted, not drawn.
    static constexpr qsizetype MAX_MARKERS = 500;
    static constexpr int SETTLE_MS = 250;

    RecordingReviewPresenter(
        std::shared_ptr<const ReviewedRecording> reviewed, RecordingWindow *window);
    ~RecordingReviewPresenter() override;

    // Opens a window of its own for the recording.
    static RecordingWindow *show(
        std::shared_ptr<const ReviewedRecording> reviewed, QWidget *parent = nullptr);

    const Recording &recording() const { return m_reviewed->recording; }
    // The readings the figures are of, in the recording; none when no reading is there.
    std::optional<Recording::Stretch> covered() const;
    bool isSelected() const { return m_selection.has_value(); }
    bool isBusy() const { return m_runner->isBusy() || m_settle.isActive(); }
    qsizetype markerCount() const { return qsizetype(m_markers.size()); }
    const MarkerLine &marker(qsizetype index) const { return *m_markers[size_t(index)]; }

public slots:
    // Selects the readings from `from_s` to `to_s` of elapsed time; equal times clear.
    void select(double from_s, double to_s);

signals:
    void figures_shown();

private:
    void drawMarkers();
    void showProblems();
    void viewChanged();
    void redraw();
    // The scale of the plot as it is drawn now.
    ReducedCurve::Scale scale() const;
    void drawCurve();
    void showStatistics();
    void askForCounting();
    void placeBand();
    // Labels of markers close together stand one under another, or are counted.
    void placeMarkerLabels();

    const std::shared_ptr<const ReviewedRecording> m_reviewed;
    RecordingWindow *const m_window;
    CountingStatisticsRunner *const m_runner;
    QCPItemRect *const m_band;
    // The buffer's time 0 in seconds of elapsed time.
    const double m_epoch_s;
    std::vector<std::unique_ptr<MarkerLine>> m_markers;
    std::optional<Recording::Stretch> m_selection;
    ReducedCurve::Scale m_drawn;
    QTimer m_redraw;
    QTimer m_settle;
};
