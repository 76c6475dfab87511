#pragma once

#include "PlotImage.h"
#include "models/data_models/PlotColours.h"
#include "models/data_models/PlotRanges.h"
#include "models/data_models/ReducedCurve.h"
#include "models/data_models/SampleAxis.h"
#include "models/data_models/SignalBuffer.h"

#include <QMap>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

class DataPlotWidget;
class DenseLineGraph;
class PlotControlWidget;
class QSettings;
class SingleYPlot;

// The data behind the live plot: a ring of the most recent counts drawn against the
// sample numbers 1 to n, with zeroing, the snapping crosshair, the grid switch,
// clearing, saving, the plot colours of both themes and the stored data length and
// save folder. The x axis can show the readings' arrival times instead of their
// numbers, and the view can be paused while the readings go on.
//
// Counts arrive far faster than the screen can show them, so updatePlot only
// appends and schedules one redraw per frame; the curve is handed a reduction of
// the visible samples to at most four points per pixel column that draws exactly
// the pixels all of them would.
//
// Off by default and kept for the next start: a logarithmic count axis (readings at or
// below 0 are left out, and a note on the plot says how many), typed axis ranges and a
// running mean of the counts as a second curve. Pictures of the plot are written as PNG,
// SVG or PDF.
class DataPlotPresenter : public QObject
{
    Q_OBJECT

public:
    static inline const QString SETTINGS_GROUP = QStringLiteral("src.presenters.DataPlotPresenter");
    static inline const QString DATA_LENGTH_KEY = QStringLiteral("data_length");
    static inline const QString SAVE_DIR_KEY = QStringLiteral("save_dir");
    // "reading" or "time"; absent means "reading".
    static inline const QString X_AXIS_KEY = QStringLiteral("x_axis");
    static inline const QString LOGARITHMIC_KEY = QStringLiteral("logarithmic_counts");
    // Texts as typed; absent or empty means automatic or all.
    static inline const QString COUNT_MINIMUM_KEY = QStringLiteral("count_minimum");
    static inline const QString COUNT_MAXIMUM_KEY = QStringLiteral("count_maximum");
    static inline const QString READING_SPAN_KEY = QStringLiteral("reading_span");
    static inline const QString TIME_SPAN_KEY = QStringLiteral("time_span_s");
    static inline const QString MEAN_KEY = QStringLiteral("running_mean");
    static inline const QString MEAN_WINDOW_KEY = QStringLiteral("running_mean_window");
    static inline const QString COLOURS_GROUP = QStringLiteral("plot_colours");
    static inline const QString DARK_LINE_KEY = QStringLiteral("dark_line_colour");
    static inline const QString LIGHT_LINE_KEY = QStringLiteral("light_line_colour");
    static inline const QString DARK_CROSS_KEY = QStringLiteral("dark_cross_colour");
    static inline const QString LIGHT_CROSS_KEY = QStringLiteral("light_cross_colour");
    static constexpr int DEFAULT_DATA_LENGTH = 1000;
    static constexpr int DEFAULT_MEAN_WINDOW = 100;
    // About one screen frame.
    static constexpr int REDRAW_INTERVAL_MS = 16;

    // Milliseconds on a monotonic clock; each reading is stamped with it as it
    // arrives.
    using Clock = std::function<qint64()>;

    DataPlotPresenter(
        PlotControlWidget *control_view, DataPlotWidget *plot_view, QObject *parent = nullptr);

    const SignalBuffer &signal_data() const { return m_signal_data; }
    // What the plot shows: the readings as they were when the view was paused, or else
    // the live ones.
    const SignalBuffer &shown_data() const { return m_frozen ? *m_frozen : m_signal_data; }
    QString theme() const { return m_theme; }
    QString save_dir() const { return m_save_dir; }
    // Where the next save dialog starts, as a recording's folder chosen elsewhere.
    void setSaveDir(const QString &dir) { m_save_dir = dir; }
    QMap<QString, PlotColours> line_colours() const { return m_line_colours; }
    qint64 zero() const { return m_zero; }
    // The zero offset taken off the plotted counts now: 0 while the zero is off.
    qint64 zeroOffset() const { return m_offset; }
    int data_length() const { return m_data_length; }
    bool isRedrawPending() const { return m_redraw.isActive(); }
    SampleAxis::Mode xAxisMode() const { return m_x_mode; }
    // Where the readings lie on the x axis as it is now.
    SampleAxis axis() const { return SampleAxis(shown_data(), m_x_mode); }
    bool isPaused() const { return m_frozen != nullptr; }
    // The baseline the detector took off the readings of sequence numbers first to
    // last (as the plot's buffers number them): known where one baseline held for all
    // of them.
    struct StretchBaseline
    {
        std::optional<int> baseline;
        // The baseline changed among the readings.
        bool changed = false;
    };
    StretchBaseline baselineOf(qint64 first, qint64 last) const;
    bool isLogarithmic() const { return m_logarithmic; }
    PlotRanges ranges() const { return m_ranges; }
    bool isMeanShown() const { return m_mean_shown; }
    int meanWindow() const { return m_mean_window; }
    // The shown readings at or below 0, which a logarithmic axis leaves out.
    qsizetype nonPositiveCount() const { return m_frozen ? m_frozen_non_positive : m_non_positive; }
    // Draws the plot as shown into path, at size; an empty text when the file was
    // written, else why not. The curves are reduced for the picture's own width.
    QString writeImage(const QString &path, PlotImage::Format format, const QSize &size);
    // Replaces the steady system clock, which readings are stamped with by default.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    PlotControlWidget *const control_view;
    DataPlotWidget *const plot_view;
    SingleYPlot *const signal_plot;
    DenseLineGraph *const data_curve;

public slots:
    // Appends one count, stamped with the clock, and schedules a redraw.
    void updatePlot(qint64 data);
    // The same for a reading that arrived at `arrival`, milliseconds of the monotonic
    // clock, as its measurement stamped it.
    void updatePlot(qint64 data, qint64 arrival);
    void updateTheme(const QString &theme);
    // The settings under `group`: the console's own, or those of one detector.
    void writePlotConfig(const QString &group = SETTINGS_GROUP);
    void readPlotConfig(const QString &group = SETTINGS_GROUP);
    void setZeroState(bool state);
    void setZero(qint64 zero);
    void resetZero();
    // Reloads the colours from the settings store and applies them.
    void setNewColours();
    // The curve's colours for each theme, as kept for one detector.
    void setLineColours(const QMap<QString, PlotColours> &colours);
    // Off, a new reading draws no frame (a plot nobody sees); on again, the plot
    // catches up at once when anything came meanwhile.
    void setDrawing(bool on);
    void toggleGrid(bool state);
    void clearData();
    void saveData();
    void updateDataLength();
    void zeroToggled(bool state);
    void getCursorPosition(const QPointF &position);
    void resetPlot();
    // Redraws the curve now, settling any scheduled redraw.
    void plotData();
    // A frame's redraw: the curve reduced and painted ahead on the graph's own
    // thread, then, when it is ready, the plot redrawn around it.
    void drawFrame();
    // A view that was panned or zoomed keeps its readings in view.
    void setXAxisMode(SampleAxis::Mode mode);
    // Paused, the view stays where it is (and can be panned and zoomed) while readings
    // keep coming; unpaused, both axes follow the data again.
    void setPaused(bool paused);
    // The baseline the detector takes off the readings that come from now on; none
    // where it is not known.
    void setBaseline(std::optional<int> baseline);
    // Asks for a picture's file and writes it; a failure is shown and said.
    void exportImage();
    void setLogarithmic(bool logarithmic);
    // A count range ends auto-ranging of the count axis; none starts it again. A span
    // shows only the newest part of a live view.
    void setRanges(const PlotRanges &ranges);
    void askRanges();
    void setMeanShown(bool shown);
    // Held to RunningMean's shortest and longest window.
    void setMeanWindow(int window);
    void askMeanWindow();

signals:
    void cursor_signal(int value);
    // With time on the x axis, where the crosshair stands, in seconds; NaN otherwise.
    void cursor_time_signal(double seconds);
    void message_signal(const QString &text);
    void reset_signal();
    void zero_signal(bool state);

private:
    // The readings from sequence number `first` on were taken with `baseline`.
    struct BaselineRun
    {
        qint64 first = 0;
        std::optional<int> baseline;
    };

    // The x range the curve is reduced for and where the view lies in pixels.
    using View = ReducedCurve::Scale;

    static QMap<QString, PlotColours> _loadColours();
    // Adds offset to every plotted count, or says why it cannot.
    void shiftPlot(qint64 offset);
    void scheduleRedraw();
    void noteBaseline(qint64 sequence);
    // The view the next reduction must cover: with x auto-ranged, all samples.
    View wantedView() const;
    View shownView() const;
    void setCurve(const View &view);
    void finishFrame();
    void viewChanged();
    // "View All" and the axis' own auto-range end a pause; an automatic count axis
    // forgets a typed count range.
    void autoRangeChanged();
    void applySpan();
    // The span of the x axis in its present mode; 0 for all.
    double span() const;
    void updateNote(qsizetype mean_readings_per_point);
    static qsizetype countNonPositive(const SignalBuffer &data);
    void readRanges(const QSettings &settings);

    QString m_theme = QStringLiteral("dark");
    QString m_save_dir;
    QMap<QString, PlotColours> m_line_colours;
    qint64 m_zero = 0;
    qint64 m_offset = 0;
    std::optional<int> m_baseline;
    // Oldest first, back to the oldest reading of either buffer.
    std::deque<BaselineRun> m_baseline_runs;
    int m_data_length = DEFAULT_DATA_LENGTH;
    SignalBuffer m_signal_data { DEFAULT_DATA_LENGTH };
    Clock m_clock;
    QTimer m_redraw;
    View m_reduced;
    View m_frame_view;
    bool m_plotting = false;
    bool m_drawing = true;
    // A frame was due while the plot was not drawn.
    bool m_frame_held = false;
    SampleAxis::Mode m_x_mode = SampleAxis::Mode::Reading;
    // Kept while the view is paused, so that readings the ring drops stay in view.
    std::unique_ptr<SignalBuffer> m_frozen;
    qsizetype m_non_positive = 0;
    qsizetype m_frozen_non_positive = 0;
    bool m_logarithmic = false;
    PlotRanges m_ranges;
    bool m_mean_shown = false;
    int m_mean_window = DEFAULT_MEAN_WINDOW;
};
