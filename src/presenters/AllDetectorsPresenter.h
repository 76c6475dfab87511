#pragma once

#include "measurement/Reading.h"
#include "models/data_models/DetectorTrace.h"
#include "models/data_models/RatioPairing.h"
#include "models/data_models/RatioSeries.h"
#include "models/data_models/ReducedCurve.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class AllDetectorsView;
class DenseLineGraph;

// Every detector's counts as shown on its own tab (the zeroed counts) on one time
// axis: seconds on the monotonic clock, which all detectors share, since the first
// reading the plot got, so that readings taken at the same moment line up. Each
// detector keeps the most recent data_length() readings, and so does the ratio.
//
// The ratio of a signal detector over a reference detector pairs each signal
// reading with the nearest reference reading in time, as RatioPairing says; its
// statistics cover the pairs the plot shows. Changing the pair computes the ratio
// afresh from the readings the plot holds.
//
// Readings only append and schedule a redraw; each frame hands every curve the few
// points that draw all of its readings at the plot's pixel columns. Readings of a
// detector not added are left out.
class AllDetectorsPresenter : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype DEFAULT_DATA_LENGTH = 1000;
    // About one screen frame: the shortest wait between two redraws.
    static constexpr int REDRAW_INTERVAL_MS = 16;
    // A redraw that took t waits this many times t for the next, so that redrawing
    // takes at most a quarter of the GUI thread.
    static constexpr qint64 WAIT_PER_FRAME_COST = 3;

    // The view must outlive the presenter.
    AllDetectorsPresenter(AllDetectorsView *view, QObject *parent = nullptr);
    ~AllDetectorsPresenter() override;

    // In the order they joined.
    QStringList detectors() const;
    qsizetype dataLength() const { return m_data_length; }
    DenseLineGraph *curveOf(const QString &name) const;
    // None for no ratio.
    QString signalName() const { return m_signal; }
    QString referenceName() const { return m_reference; }
    const RatioSeries &ratio() const { return m_ratio; }
    // Of the ratio the plot shows, as the last frame found them.
    RatioSeries::Statistics shownStatistics() const { return m_shown; }
    bool isRedrawPending() const { return m_redraw.isActive(); }

    AllDetectorsView *const view;

public slots:
    void addDetector(const QString &name);
    void removeDetector(const QString &name);
    void addReading(const QString &name, const Reading &reading);
    // Signal over reference; an empty name, an unknown one or the same detector twice
    // shows no ratio.
    void setRatio(const QString &signal, const QString &reference);
    // Keeps the newest `length` readings of each detector and of the ratio.
    void setDataLength(qsizetype length);
    void updateTheme(const QString &theme);
    // Draws every curve for the view as it is now.
    void drawFrame();

private:
    struct Detector;
    using View = ReducedCurve::Scale;

    Detector *find(const QString &name) const;
    int freeColour() const;
    // Milliseconds since the first reading the plot got.
    qint64 plotTime(std::chrono::steady_clock::time_point monotonic);
    void takeOutcomes();
    void rebuildRatio();
    void ratioChosen();
    void showRatioChoice();
    void scheduleRedraw();
    // With time auto-ranged, from the oldest reading held to the newest.
    View wantedView() const;
    View shownView() const;
    void setCurves(const View &view);
    void showStatistics();
    void viewChanged();

    qsizetype m_data_length = DEFAULT_DATA_LENGTH;
    std::vector<std::unique_ptr<Detector>> m_detectors;
    std::unordered_map<QString, Detector *> m_by_name;
    std::optional<std::chrono::steady_clock::time_point> m_origin;
    QString m_signal;
    QString m_reference;
    RatioPairing m_pairing;
    RatioSeries m_ratio { DEFAULT_DATA_LENGTH };
    std::vector<RatioPairing::Outcome> m_settled;
    RatioSeries::Statistics m_shown;
    QString m_ended;
    QTimer m_redraw;
    View m_reduced;
    bool m_drawing = false;
};
