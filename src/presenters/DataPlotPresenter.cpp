/*
 * Feeds a live plot of counts. updatePlot appends each reading, with its arrival time, to a ring
 * buffer. It keeps a running tally of counts at or below 0 and a record of which baseline each
 * stretch of readings was taken under, then starts a single-shot timer. When the timer fires,
 * drawFrame reduces the visible samples for the current view and may paint them ahead on the
 * graph's own thread. finishFrame then replots and falls back to plotData when the view moved
 * meanwhile. While paused, a copy of the buffer is what drawing, saving, the crosshair and the
 * note read through shown_data, and live readings keep filling the ring. m_plotting marks replots
 * this class makes, so that afterReplot does not schedule yet another frame. Settings are read and
 * written under a group, and each stored value that cannot be used falls back to its default.
 */
#include "DataPlotPresenter.h"

#include "BoundedSpinBox.h"
#include "CheckableControlButton.h"
#include "FileAccessError.h"
#include "FileFunctions.h"
#include "InfiniteLine.h"
#include "SingleYPlot.h"
#include "models/data_models/RunningMean.h"
#include "util/Defaults.h"
#include "util/LoggingFunctions.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotViewBar.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace {

// The category under which every message of this file is logged.
Q_LOGGING_CATEGORY(lcPlot, "src.presenters.DataPlotPresenter")

// Exact halves go to the even neighbour: 1.5 and 2.5 both give 2.
double roundHalfToEven(double value)
{
    // Example: 2.5 gives below 2 and fraction 0.5, and fmod(2, 2) is 0, so 2. For 3.5, below is 3
    // and odd, so 4.
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5)
        return below + 1;
    if (fraction < 0.5)
        return below;
    // For negatives, fmod keeps the sign, so an odd floor gives -1, which is still non-zero: -2.5
    // has floor -3 and becomes -2.
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// Truncated toward zero, and held to the range of the read-out's integer.
int cursorCount(double value)
{
    // NaN is caught first, since converting NaN to int is undefined behaviour.
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // Clamped before the cast so that an out-of-range double never reaches static_cast. 3e10 gives
    // INT_MAX, and -7.9 truncates to -7.
    return static_cast<int>(std::clamp(truncated, double(std::numeric_limits<int>::min()),
        double(std::numeric_limits<int>::max())));
}

QString storedColour(const QSettings &settings, const QString &key, const QString &fallback)
{
    // Static, so the pattern is compiled once. Only '#' followed by exactly six hex digits passes,
    // so "#fff" or a colour name falls back to the default.
    static const QRegularExpression colourText(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString colour = settings.value(key, fallback).toString();
    if (colourText.match(colour).hasMatch())
        return colour;
    log_warning(lcPlot(),
        QStringLiteral("Stored plot colour %1=%2 is not a colour; using %3")
            .arg(key, colour, fallback));
    return fallback;
}

// The stored number of data points; the box clamps a number out of its range, and
// anything else gives the default.
int storedDataLength(const QSettings &settings)
{
    bool isNumber = false;
    const qint64 stored
        = settings.value(DataPlotPresenter::DATA_LENGTH_KEY, DataPlotPresenter::DEFAULT_DATA_LENGTH)
              .toLongLong(&isNumber);
    // Only held to int's range here. A stored 5000000000 becomes 2147483647 before the spin box
    // applies its own limits.
    if (isNumber)
        return static_cast<int>(std::clamp<qint64>(
            stored, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    log_warning(lcPlot(),
        QStringLiteral("The stored %1/%2 is not a number; the plot keeps %3 points.")
            .arg(DataPlotPresenter::SETTINGS_GROUP, DataPlotPresenter::DATA_LENGTH_KEY)
            .arg(DataPlotPresenter::DEFAULT_DATA_LENGTH));
    return DataPlotPresenter::DEFAULT_DATA_LENGTH;
}

// A stored number of the running mean's window: a number out of range is held to it,
// anything else gives the default.
int storedMeanWindow(const QSettings &settings)
{
    bool isNumber = false;
    const qint64 stored
        = settings.value(DataPlotPresenter::MEAN_WINDOW_KEY, DataPlotPresenter::DEFAULT_MEAN_WINDOW)
              .toLongLong(&isNumber);
    // Unlike the data length, this is clamped straight to RunningMean's bounds, since no widget
    // limits it afterwards.
    if (isNumber)
        return int(
            std::clamp<qint64>(stored, RunningMean::SHORTEST_WINDOW, RunningMean::LONGEST_WINDOW));
    log_warning(lcPlot(),
        QStringLiteral("The stored %1/%2 is not a number; the running mean takes %3 readings.")
            .arg(DataPlotPresenter::SETTINGS_GROUP, DataPlotPresenter::MEAN_WINDOW_KEY)
            .arg(DataPlotPresenter::DEFAULT_MEAN_WINDOW));
    return DataPlotPresenter::DEFAULT_MEAN_WINDOW;
}

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    // A steady clock, so arrival stamps never step back when the wall clock is changed. This is
    // the default m_clock, and setClock replaces it.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// plot_view is dereferenced in the initialiser list, so it must not be null. The colours are read
// from the settings store here, once.
DataPlotPresenter::DataPlotPresenter(
    PlotControlWidget *control_view, DataPlotWidget *plot_view, QObject *parent)
    : QObject(parent)
    , control_view(control_view)
    , plot_view(plot_view)
    , signal_plot(plot_view->signal_plot)
    , data_curve(plot_view->data_curve)
    , m_save_dir(QDir::homePath())
    , m_line_colours(_loadColours())
    , m_clock(steadyMilliseconds)
{
    log_initialisation(lcPlot(), QStringLiteral("DataPlotPresenter"));
    // Single-shot and started only when idle, so a burst of readings within one interval costs a
    // single drawFrame.
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(REDRAW_INTERVAL_MS);
    connect(&m_redraw, &QTimer::timeout, this, &DataPlotPresenter::drawFrame);
    // Completes a frame that drawFrame handed to the curve through renderAhead.
    connect(data_curve, &DenseLineGraph::rendered, this, &DataPlotPresenter::finishFrame);

    // editingFinished rather than valueChanged, so the buffer is resized once the user is done
    // typing, not on every keystroke.
    connect(control_view->data_points_box, &QAbstractSpinBox::editingFinished, this,
        &DataPlotPresenter::updateDataLength);
    connect(control_view->zero_button, &QAbstractButton::toggled, this,
        &DataPlotPresenter::zeroToggled);
    connect(
        control_view->grid_button, &QAbstractButton::toggled, this, &DataPlotPresenter::toggleGrid);
    connect(
        control_view->save_button, &QAbstractButton::clicked, this, &DataPlotPresenter::saveData);
    connect(
        control_view->clear_button, &QAbstractButton::clicked, this, &DataPlotPresenter::clearData);
    // The widget's raw mouse position, which getCursorPosition snaps to a reading.
    connect(plot_view, &DataPlotWidget::cursor_signal, this, &DataPlotPresenter::getCursorPosition);
    // Pans, zooms and resizes show other samples: reduce them afresh.
    connect(signal_plot, &QCustomPlot::afterReplot, this, &DataPlotPresenter::viewChanged);
    PlotViewBar *bar = plot_view->view_bar;
    // Any entry other than TIME_ENTRY means reading numbers. setXAxisMode sets the box back
    // itself, and it returns early on an unchanged mode, so this does not loop.
    connect(bar->x_axis_box, &QComboBox::currentIndexChanged, this, [this](int entry) {
        setXAxisMode(
            entry == PlotViewBar::TIME_ENTRY ? SampleAxis::Mode::Time : SampleAxis::Mode::Reading);
    });
    // setPaused also checks the button. Its early return on an unchanged state stops the toggled
    // signal from looping.
    connect(bar->pause_button, &QAbstractButton::toggled, this, &DataPlotPresenter::setPaused);
    connect(
        signal_plot, &SingleYPlot::autoRangeChanged, this, &DataPlotPresenter::autoRangeChanged);
    connect(plot_view->export_action, &QAction::triggered, this, &DataPlotPresenter::exportImage);
    connect(plot_view->log_action, &QAction::toggled, this, &DataPlotPresenter::setLogarithmic);
    connect(plot_view->ranges_action, &QAction::triggered, this, &DataPlotPresenter::askRanges);
    connect(plot_view->mean_action, &QAction::toggled, this, &DataPlotPresenter::setMeanShown);
    connect(plot_view->mean_window_action, &QAction::triggered, this,
        &DataPlotPresenter::askMeanWindow);
}

void DataPlotPresenter::updatePlot(qint64 data)
{
    // Stamped at the moment the slot runs, on the presenter's clock.
    updatePlot(data, m_clock());
}

void DataPlotPresenter::updatePlot(qint64 data, qint64 arrival)
{
    // Worked out before the append, because appending to a full ring drops its oldest reading. If
    // that reading was at or below 0, the tally must lose it.
    const bool full = !m_signal_data.isEmpty() && m_signal_data.size() == m_signal_data.capacity();
    const bool leavingNonPositive = full && m_signal_data.at(0) <= 0;
    switch (m_signal_data.append(data, arrival)) {
    case SignalBuffer::Append::Kept:
        // Example: capacity 3 holding [0, 5, 6], append -1 → 0 leaves and -1 arrives, so the tally
        // gains 1 and loses 1.
        m_non_positive += (data <= 0 ? 1 : 0) - (leavingNonPositive ? 1 : 0);
        // The newest reading's sequence number is first + size - 1. Its baseline is recorded
        // against it.
        noteBaseline(m_signal_data.firstSequence() + m_signal_data.size() - 1);
        scheduleRedraw();
        return;
    // A rejected reading changes nothing: no tally, baseline run or redraw.
    case SignalBuffer::Append::ValueOutOfRange:
        log_warning(lcPlot(),
            QStringLiteral("Count %1 lies beyond the plot's range of %2; not plotted")
                .arg(data)
                .arg(SignalBuffer::VALUE_LIMIT));
        return;
    case SignalBuffer::Append::TimeOutOfOrder:
        log_warning(lcPlot(),
            QStringLiteral("Count %1 arrived at %2 ms, before the plot's newest reading; "
                           "not plotted")
                .arg(data)
                .arg(arrival));
        return;
    }
}

void DataPlotPresenter::updateTheme(const QString &theme)
{
    log_function_start(
        lcPlot(), QStringLiteral("updateTheme"), { { QStringLiteral("theme"), theme } });
    m_theme = theme;
    control_view->updateTheme();
    plot_view->view_bar->updateTheme();
    // QMap::value gives a default-constructed PlotColours for a theme name other than the two
    // loaded.
    plot_view->setPlotColours(theme, m_line_colours.value(theme));
}

void DataPlotPresenter::writePlotConfig(const QString &group)
{
    log_function_start(lcPlot(), QStringLiteral("writePlotConfig"));
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(DATA_LENGTH_KEY, m_data_length);
    settings.setValue(SAVE_DIR_KEY, QDir::toNativeSeparators(m_save_dir));
    settings.setValue(X_AXIS_KEY, SampleAxis::modeName(m_x_mode));
    settings.setValue(LOGARITHMIC_KEY, m_logarithmic);
    // An automatic count axis is written as empty texts, which readRanges reads back as no typed
    // range.
    settings.setValue(COUNT_MINIMUM_KEY,
        m_ranges.counts ? PlotRanges::text(m_ranges.counts->minimum) : QString());
    settings.setValue(COUNT_MAXIMUM_KEY,
        m_ranges.counts ? PlotRanges::text(m_ranges.counts->maximum) : QString());
    settings.setValue(READING_SPAN_KEY, PlotRanges::spanText(m_ranges.reading_span));
    settings.setValue(TIME_SPAN_KEY, PlotRanges::spanText(m_ranges.time_span));
    settings.setValue(MEAN_KEY, m_mean_shown);
    settings.setValue(MEAN_WINDOW_KEY, m_mean_window);
    settings.endGroup();
}

void DataPlotPresenter::readPlotConfig(const QString &group)
{
    log_function_start(lcPlot(), QStringLiteral("readPlotConfig"));
    QSettings settings;
    settings.beginGroup(group);
    // Setting the spin box programmatically does not emit editingFinished, so updateDataLength is
    // called explicitly below.
    control_view->data_points_box->setValue(storedDataLength(settings));
    m_save_dir
        = QDir::fromNativeSeparators(settings.value(SAVE_DIR_KEY, QDir::homePath()).toString());
    // Values are read first and applied in a set order below.
    const SampleAxis::Mode x_mode = SampleAxis::modeNamed(settings.value(X_AXIS_KEY).toString());
    const bool logarithmic = settings.value(LOGARITHMIC_KEY, false).toBool();
    const bool mean = settings.value(MEAN_KEY, false).toBool();
    const int window = storedMeanWindow(settings);
    updateDataLength();
    setXAxisMode(x_mode);
    // Done before readRanges, because PlotRanges::parse is given m_logarithmic and must see the
    // stored setting.
    setLogarithmic(logarithmic);
    readRanges(settings);
    settings.endGroup();
    // The window is set before the mean is shown, so the first mean drawn uses it. setMeanWindow
    // redraws only when the mean is already on.
    setMeanWindow(window);
    setMeanShown(mean);
}

void DataPlotPresenter::readRanges(const QSettings &settings)
{
    const PlotRanges::Parsed parsed = PlotRanges::parse(
        settings.value(COUNT_MINIMUM_KEY).toString(), settings.value(COUNT_MAXIMUM_KEY).toString(),
        settings.value(READING_SPAN_KEY).toString(), settings.value(TIME_SPAN_KEY).toString(),
        m_logarithmic);
    if (!parsed.ranges) {
        log_warning(lcPlot(),
            QStringLiteral("The stored axis ranges cannot be taken (%1); the axes are automatic.")
                .arg(parsed.error));
        // A default-constructed PlotRanges: no typed count range.
        setRanges({});
        return;
    }
    setRanges(*parsed.ranges);
}

void DataPlotPresenter::setZeroState(bool state)
{
    // Set only on a change, so toggled is not emitted for nothing and does not send zeroToggled
    // round again.
    if (control_view->zero_button->isChecked() != state)
        control_view->zero_button->setChecked(state);
}

void DataPlotPresenter::setZero(qint64 zero)
{
    log_function_start(lcPlot(), QStringLiteral("setZero"), { { QStringLiteral("zero"), zero } });
    // Kept so that resetZero can shift back by the same amount.
    m_zero = zero;
    m_offset = zero;
    // Example: zero 120 makes a count of 150 plot as 30, and resetZero then shifts by +120.
    shiftPlot(-zero);
    plotData();
}

void DataPlotPresenter::resetZero()
{
    log_function_start(lcPlot(), QStringLiteral("resetZero"));
    // Shifts back by the last zero set with setZero.
    shiftPlot(m_zero);
    m_offset = 0;
    plotData();
}

void DataPlotPresenter::setNewColours()
{
    log_function_start(lcPlot(), QStringLiteral("setNewColours"));
    m_line_colours = _loadColours();
    updateTheme(m_theme);
}

void DataPlotPresenter::setLineColours(const QMap<QString, PlotColours> &colours)
{
    m_line_colours = colours;
    updateTheme(m_theme);
}

void DataPlotPresenter::setDrawing(bool on)
{
    m_drawing = on;
    if (!on) {
        // Remembers a frame that was due, then stops the timer, so nothing is drawn while drawing
        // is off.
        m_frame_held = m_frame_held || m_redraw.isActive();
        m_redraw.stop();
        return;
    }
    // exchange clears the flag and says whether a frame was held, so catching up schedules one
    // redraw, not one per reading.
    if (std::exchange(m_frame_held, false))
        scheduleRedraw();
}

void DataPlotPresenter::toggleGrid(bool state)
{
    log_function_start(
        lcPlot(), QStringLiteral("toggleGrid"), { { QStringLiteral("state"), state } });
    signal_plot->setGridVisible(state);
}

void DataPlotPresenter::clearData()
{
    log_function_start(lcPlot(), QStringLiteral("clearData"));
    // The plot is reset only when the user confirms.
    if (control_view->showConfirmDeleteDialog())
        resetPlot();
}

void DataPlotPresenter::saveData()
{
    log_function_start(lcPlot(), QStringLiteral("saveData"));
    // Nothing shown, nothing to save: no dialog opens.
    if (shown_data().isEmpty())
        return;
    const PlotControlWidget::SaveChoice choice = control_view->showSavePlotDialog(m_save_dir);
    const QString &path = choice.path;
    if (path.isEmpty())
        return;
    // The chosen file's folder becomes the start of the next save or export dialog.
    m_save_dir = QFileInfo(path).absolutePath();
    // What the plot shows, the paused copy included; taken after the dialog, which a
    // pause may have ended.
    const SignalBuffer &data = shown_data();
    // Reads values by index through a lambda on data, so no copy of the buffer is made for the
    // file.
    const IntegerColumn values { data.size(), [&data](qsizetype index) { return data.at(index); } };
    try {
        // With times, each row gets the reading's arrival time under "time_s" next to its count.
        if (choice.with_time)
            save_to_file(TimedIntegerColumn { values,
                             [&data](qsizetype index) { return data.timeAt(index); },
                             { QStringLiteral("time_s"), QStringLiteral("count") } },
                path);
        else
            save_to_file(values, path);
    } catch (const FileAccessError &error) {
        // Only FileAccessError is handled here. The user gets a message, and the save folder stays
        // updated.
        log_warning(lcPlot(), error.message());
        emit message_signal(QStringLiteral("Error saving data to ") + path);
        return;
    }
    emit message_signal(QStringLiteral("Data saved to ") + path);
}

void DataPlotPresenter::updateDataLength()
{
    // Both the stored length and the buffer's capacity must match to skip the resize.
    const int length = control_view->data_points_box->value();
    // The box reports every loss of focus; recounting millions of readings for a
    // length that did not change would hold the window up.
    if (length == m_data_length && m_signal_data.capacity() == length)
        return;
    m_data_length = length;
    log_function_start(lcPlot(), QStringLiteral("updateDataLength"),
        { { QStringLiteral("data_length"), m_data_length } });
    m_signal_data.setCapacity(m_data_length);
    // Recounted over the whole buffer, since the resize can change which readings it holds.
    m_non_positive = countNonPositive(m_signal_data);
}

void DataPlotPresenter::zeroToggled(bool state)
{
    // A zero cannot be taken without readings. The button is put back off without emitting
    // zero_signal. Its own toggled(false) re-enters here and is a no-op.
    if (m_signal_data.isEmpty()) {
        setZeroState(false);
        return;
    }
    emit zero_signal(state);
}

void DataPlotPresenter::getCursorPosition(const QPointF &position)
{
    // Without readings, the crosshair simply follows the mouse.
    double x = position.x();
    double y = position.y();
    const SignalBuffer &shown = shown_data();
    if (!shown.isEmpty()) {
        // Reading numbers are whole: the line stands on one even beside the data.
        if (m_x_mode == SampleAxis::Mode::Reading)
            x = roundHalfToEven(x);
        // nearest gives the reading closest to x. The crosshair then sits exactly on that
        // reading's x and count. Example: in reading mode, a mouse x of 4.5 rounds to 4 first.
        if (const std::optional<qsizetype> at = axis().nearest(x)) {
            x = axis().x(*at);
            y = double(shown.at(*at));
        }
    }
    plot_view->v_line->setPos(x);
    plot_view->h_line->setPos(y);
    signal_plot->replot(QCustomPlot::rpQueuedReplot);
    // A y of 12.8 with no data is reported as 12.
    emit cursor_signal(cursorCount(y));
    // NaN tells listeners there is no time to show in reading mode.
    emit cursor_time_signal(
        m_x_mode == SampleAxis::Mode::Time ? x : std::numeric_limits<double>::quiet_NaN());
}

void DataPlotPresenter::resetPlot()
{
    log_function_start(lcPlot(), QStringLiteral("resetPlot"));
    // Unpausing first drops the paused copy, so nothing frozen survives the clear.
    setPaused(false);
    m_signal_data.clear();
    m_non_positive = 0;
    // The next reading starts a fresh baseline run.
    m_baseline_runs.clear();
    m_offset = 0;
    m_redraw.stop();
    // The curves are emptied directly, since no redraw is pending after the timer stops.
    data_curve->data()->clear();
    plot_view->mean_curve->data()->clear();
    // Refreshes the note now that no readings are left out.
    updateNote(1);
    signal_plot->replot(QCustomPlot::rpQueuedReplot);
    emit reset_signal();
    // The zero button goes off, but m_zero keeps its last value.
    setZeroState(false);
}

void DataPlotPresenter::plotData()
{
    // A pending frame would only redraw what this call draws.
    m_redraw.stop();
    // Set for the whole call, so afterReplot signals from these replots do not schedule a frame
    // through viewChanged.
    const QScopedValueRollback guard(m_plotting, true);
    // Auto-ranging or new tick labels can move the view while it is drawn; a
    // second pass reduces for the view as it ended up.
    for (int pass = 0; pass < 2; ++pass) {
        // At most two passes: when the second still moves the view, the next viewChanged outside
        // plotting schedules another frame.
        const View wanted = wantedView();
        setCurve(wanted);
        signal_plot->replot();
        m_reduced = shownView();
        if (m_reduced == wanted)
            return;
    }
}

void DataPlotPresenter::drawFrame()
{
    // The previous frame is still being painted: try again one interval later, rather than start a
    // second render.
    if (data_curve->isRendering()) {
        m_redraw.start();
        return;
    }
    const QScopedValueRollback guard(m_plotting, true);
    // Remembered, so finishFrame can tell whether the replot moved the view away from it.
    m_frame_view = wantedView();
    setCurve(m_frame_view);
    // A curve too small to be worth painting ahead is replotted at once.
    if (!data_curve->isWorthRenderingAhead()) {
        finishFrame();
        return;
    }
    // The ranges the replot will give the axes, so that the curve is painted where
    // the replot draws it.
    signal_plot->applyAutoRange();
    // If painting ahead could not start, the frame is finished now. Otherwise the curve's rendered
    // signal calls finishFrame.
    if (!data_curve->renderAhead())
        finishFrame();
}

void DataPlotPresenter::finishFrame()
{
    const QScopedValueRollback guard(m_plotting, true);
    signal_plot->replot();
    m_reduced = shownView();
    // The view moved while the frame was being prepared, so plotData redoes the reduction at once
    // for the view as it is.
    if (m_reduced != m_frame_view)
        plotData();
}

void DataPlotPresenter::setXAxisMode(SampleAxis::Mode mode)
{
    if (mode == m_x_mode)
        return;
    log_function_start(lcPlot(), QStringLiteral("setXAxisMode"),
        { { QStringLiteral("mode"), SampleAxis::modeName(mode) } });
    // The visible stretch is found in the old mode before switching. {0, -1} stands for none and
    // fails the first < last test below.
    const QCPRange range = signal_plot->xAxis->range();
    const SampleAxis::Stretch shown
        = axis().within(range.lower, range.upper).value_or(SampleAxis::Stretch { 0, -1 });
    m_x_mode = mode;
    plot_view->view_bar->x_axis_box->setCurrentIndex(
        mode == SampleAxis::Mode::Time ? PlotViewBar::TIME_ENTRY : PlotViewBar::READING_ENTRY);
    signal_plot->xAxis->setLabel(mode == SampleAxis::Mode::Time ? tr("Time (s)") : QString());
    applySpan();
    // A view of its own keeps the same readings.
    if (!signal_plot->isAutoRange(Qt::Horizontal) && shown.first < shown.last
        && axis().x(shown.first) < axis().x(shown.last))
        signal_plot->xAxis->setRange(axis().x(shown.first), axis().x(shown.last));
    plotData();
}

void DataPlotPresenter::setPaused(bool paused)
{
    if (paused == isPaused())
        return;
    log_function_start(
        lcPlot(), QStringLiteral("setPaused"), { { QStringLiteral("paused"), paused } });
    // Pausing copies the live buffer. Unpausing drops the copy, and shown_data falls back to the
    // live readings.
    m_frozen = paused ? std::make_unique<SignalBuffer>(m_signal_data) : nullptr;
    // Copied on every change, but only read while the copy exists.
    m_frozen_non_positive = m_non_positive;
    plot_view->view_bar->pause_button->setChecked(paused);
    // A typed count range stays through a pause and back.
    signal_plot->setAutoRange(
        m_ranges.counts ? Qt::Orientations(Qt::Horizontal) : Qt::Horizontal | Qt::Vertical,
        !paused);
    scheduleRedraw();
}

void DataPlotPresenter::setBaseline(std::optional<int> baseline)
{
    m_baseline = baseline;
}

DataPlotPresenter::StretchBaseline DataPlotPresenter::baselineOf(qint64 first, qint64 last) const
{
    // Finds the first run starting after `first`; the run before it covers `first`. Example: runs
    // at 10 (A) and 20 (B). Asking 12..15 gives A; 12..25 gives changed; 5..9 comes before any run
    // and gives unknown, not changed.
    const auto after = std::upper_bound(m_baseline_runs.cbegin(), m_baseline_runs.cend(), first,
        [](qint64 sequence, const BaselineRun &run) { return sequence < run.first; });
    if (after == m_baseline_runs.cbegin())
        return {};
    if (after != m_baseline_runs.cend() && after->first <= last)
        return { std::nullopt, true };
    return { std::prev(after)->baseline, false };
}

void DataPlotPresenter::noteBaseline(qint64 sequence)
{
    // A new run starts only when the baseline differs from the last run's, so a steady baseline
    // keeps a single entry.
    if (m_baseline_runs.empty() || m_baseline_runs.back().baseline != m_baseline)
        m_baseline_runs.push_back({ sequence, m_baseline });
    // The paused copy, when there is one, holds the oldest readings.
    const qint64 oldest = shown_data().firstSequence();
    // Drops runs that end before the oldest shown reading and keeps the one covering it. Example:
    // runs at 10, 20 and 30 with oldest 25 → 10 goes, and 20 stays.
    while (m_baseline_runs.size() > 1 && m_baseline_runs[1].first <= oldest)
        m_baseline_runs.pop_front();
}

QMap<QString, PlotColours> DataPlotPresenter::_loadColours()
{
    using Defaults::CROSS_COLOUR;
    using Defaults::LINE_COLOUR;
    // These keys match the theme names that updateTheme looks up, "dark" being the starting theme.
    const QString dark = QStringLiteral("dark");
    const QString light = QStringLiteral("light");
    QSettings settings;
    settings.beginGroup(COLOURS_GROUP);
    // Each of the four colours is checked on its own and falls back to its Defaults entry.
    const PlotColours darkColours { storedColour(settings, DARK_LINE_KEY, LINE_COLOUR[dark]),
        storedColour(settings, DARK_CROSS_KEY, CROSS_COLOUR[dark]) };
    const PlotColours lightColours { storedColour(settings, LIGHT_LINE_KEY, LINE_COLOUR[light]),
        storedColour(settings, LIGHT_CROSS_KEY, CROSS_COLOUR[light]) };
    settings.endGroup();
    return { { dark, darkColours }, { light, lightColours } };
}

void DataPlotPresenter::shiftPlot(qint64 offset)
{
    // On failure the counts stay unchanged. When the live buffer shifts, the tally is recounted,
    // since a shift moves counts across 0.
    if (m_signal_data.shift(offset)) {
        m_non_positive = countNonPositive(m_signal_data);
        // The paused copy follows the zero; should its older readings leave the
        // range, the pause ends.
        if (m_frozen && !m_frozen->shift(offset))
            setPaused(false);
        // Tested again, because setPaused(false) just above may have dropped the copy.
        if (m_frozen)
            m_frozen_non_positive = countNonPositive(*m_frozen);
        return;
    }
    log_warning(lcPlot(),
        QStringLiteral("Shifting the plotted counts by %1 would take them beyond the plot's "
                       "range of %2; they stay as they were")
            .arg(offset)
            .arg(SignalBuffer::VALUE_LIMIT));
}

void DataPlotPresenter::scheduleRedraw()
{
    // A plot that is not drawn only notes the frame, and setDrawing catches up later.
    if (!m_drawing) {
        m_frame_held = true;
        return;
    }
    // Never restarted while pending. QTimer::start on an active timer would push the frame back,
    // and a steady stream of readings would then hold it off.
    if (!m_redraw.isActive())
        m_redraw.start();
}

DataPlotPresenter::View DataPlotPresenter::wantedView() const
{
    // Starts from the view as shown, which supplies the pixel position and width. Only the x range
    // is changed below.
    View view = shownView();
    const SignalBuffer &shown = shown_data();
    // A hand-set x range, or fewer than two readings, is reduced as it stands.
    if (!signal_plot->isAutoRange(Qt::Horizontal) || shown.size() < 2)
        return view;
    const SampleAxis along = axis();
    const double lower = along.x(0);
    const double upper = along.x(shown.size() - 1);
    // Readings that all came within one millisecond span no time.
    if (upper > lower) {
        // As the plot narrows an auto-ranged axis to its span.
        const double shown = span();
        // Example: x from 1 to 2000 and a span of 500 → lower 1500 and upper 2000. A span of 0, or
        // data narrower than the span, covers it all.
        view.lower = shown > 0 && upper - lower > shown ? upper - shown : lower;
        view.upper = upper;
    }
    return view;
}

DataPlotPresenter::View DataPlotPresenter::shownView() const
{
    const QCPRange range = signal_plot->xAxis->range();
    const QCPAxisRect *rect = signal_plot->axisRect();
    // Width held to at least 1 pixel, even before the plot has been laid out.
    return { range.lower, range.upper, rect->left(), std::max(1, rect->width()) };
}

void DataPlotPresenter::setCurve(const View &view)
{
    // A logarithmic axis has no place for counts at or below 0: they leave gaps.
    const auto graphData = [this](const QList<QPointF> &points) {
        // Turns reduced points into graph data and puts NaN in for counts the log axis cannot
        // place.
        QVector<QCPGraphData> curve;
        curve.reserve(points.size());
        for (const QPointF &point : points)
            curve.append(QCPGraphData(point.x(),
                m_logarithmic && point.y() <= 0 ? std::numeric_limits<double>::quiet_NaN()
                                                : point.y()));
        return curve;
    };
    // The second argument tells QCustomPlot the points are already sorted by x, so it skips
    // sorting them.
    data_curve->data()->set(graphData(ReducedCurve::points(shown_data(), view, m_x_mode)), true);
    if (!m_mean_shown) {
        // With the mean hidden, 1 reading per point keeps the thinning line out of the note.
        updateNote(1);
        return;
    }
    const RunningMean::Curve mean = RunningMean::curve(shown_data(), view, m_x_mode, m_mean_window);
    plot_view->mean_curve->data()->set(graphData(mean.points), true);
    // The note reports how many readings each drawn mean point stands for.
    updateNote(mean.readings_per_point);
}

void DataPlotPresenter::viewChanged()
{
    // Replots this class makes are ignored. Others schedule a frame only when the view left the
    // range last reduced.
    if (!m_plotting && shownView() != m_reduced)
        scheduleRedraw();
}

void DataPlotPresenter::autoRangeChanged()
{
    // Switching the count axis back to automatic forgets the typed count range.
    if (m_ranges.counts && signal_plot->isAutoRange(Qt::Vertical))
        m_ranges.counts.reset();
    // "View All" while paused returns to the live view.
    if (isPaused() && signal_plot->isAutoRange(Qt::Horizontal))
        setPaused(false);
}

void DataPlotPresenter::exportImage()
{
    log_function_start(lcPlot(), QStringLiteral("exportImage"));
    // Empty when the user cancels the dialog.
    const std::optional<DataPlotWidget::ImageChoice> choice = plot_view->askImageFile(m_save_dir);
    if (!choice)
        return;
    m_save_dir = QFileInfo(choice->path).absolutePath();
    const QString problem = writeImage(choice->path, choice->format, choice->size);
    if (problem.isEmpty()) {
        emit message_signal(QStringLiteral("Plot exported to ") + choice->path);
        return;
    }
    log_warning(lcPlot(),
        QStringLiteral("The plot could not be exported to %1: %2").arg(choice->path, problem));
    emit message_signal(
        QStringLiteral("Error exporting the plot to %1: %2").arg(choice->path, problem));
    plot_view->showImageFailure(choice->path, problem);
}

QString DataPlotPresenter::writeImage(
    const QString &path, PlotImage::Format format, const QSize &size)
{
    // Brings the on-screen curve and m_reduced up to date first.
    plotData();
    // The axis rectangle the picture will have at its own size. The curve is reduced for its
    // pixels, not the screen's.
    const QRect rect = signal_plot->axisRectAt(size);
    const QCPRange range = signal_plot->xAxis->range();
    setCurve({ range.lower, range.upper, rect.left(), std::max(1, rect.width()) });
    const QString problem = PlotImage::write(*signal_plot, path, format, size);
    // Restores the curve reduced for the screen.
    setCurve(m_reduced);
    return problem;
}

void DataPlotPresenter::setLogarithmic(bool logarithmic)
{
    // Checking the action re-enters through its toggled signal. That nested call does the work,
    // and this call then returns at the next test.
    if (logarithmic != plot_view->log_action->isChecked())
        plot_view->log_action->setChecked(logarithmic);
    if (logarithmic == m_logarithmic)
        return;
    log_function_start(lcPlot(), QStringLiteral("setLogarithmic"),
        { { QStringLiteral("logarithmic"), logarithmic } });
    m_logarithmic = logarithmic;
    // A typed minimum at or below 0 has no place on a log axis. Only the count range is dropped,
    // and the spans stay.
    if (logarithmic && m_ranges.counts && m_ranges.counts->minimum <= 0) {
        PlotRanges ranges = m_ranges;
        ranges.counts.reset();
        setRanges(ranges);
        emit message_signal(
            tr("The typed count range starts at or below 0; the logarithmic axis is automatic."));
    }
    signal_plot->setLogarithmic(logarithmic);
    plotData();
}

void DataPlotPresenter::setRanges(const PlotRanges &ranges)
{
    log_function_start(lcPlot(), QStringLiteral("setRanges"));
    // The count axis goes back to auto only when a typed range is being removed, and not while
    // paused, when setPaused restores it on resume.
    const bool wasTyped = m_ranges.counts.has_value();
    m_ranges = ranges;
    if (ranges.counts) {
        signal_plot->setAutoRange(Qt::Vertical, false);
        signal_plot->yAxis->setRange(ranges.counts->minimum, ranges.counts->maximum);
    } else if (wasTyped && !isPaused()) {
        signal_plot->setAutoRange(Qt::Vertical, true);
    }
    applySpan();
    // A positive span needs the x axis to follow the data, so auto-ranging goes back on unless
    // paused.
    if (span() > 0 && !isPaused() && !signal_plot->isAutoRange(Qt::Horizontal))
        signal_plot->setAutoRange(Qt::Horizontal, true);
    plotData();
}

void DataPlotPresenter::askRanges()
{
    if (const std::optional<PlotRanges> ranges = plot_view->askRanges(m_ranges, m_logarithmic))
        setRanges(*ranges);
}

void DataPlotPresenter::setMeanShown(bool shown)
{
    // Re-enters through toggled the same way setLogarithmic does.
    if (shown != plot_view->mean_action->isChecked())
        plot_view->mean_action->setChecked(shown);
    if (shown == m_mean_shown)
        return;
    log_function_start(
        lcPlot(), QStringLiteral("setMeanShown"), { { QStringLiteral("shown"), shown } });
    m_mean_shown = shown;
    plot_view->mean_curve->setVisible(shown);
    // Old mean points are cleared so they do not linger in the hidden graph.
    if (!shown)
        plot_view->mean_curve->data()->clear();
    plotData();
}

void DataPlotPresenter::setMeanWindow(int window)
{
    // Example: with the window bounds at 2 and 1000, a request for 5000 is held to 1000.
    m_mean_window = int(
        std::clamp<qsizetype>(window, RunningMean::SHORTEST_WINDOW, RunningMean::LONGEST_WINDOW));
    plot_view->mean_window_action->setText(
        tr("Running Mean Window (%1 readings)…").arg(QLocale().toString(m_mean_window)));
    if (m_mean_shown)
        plotData();
}

void DataPlotPresenter::askMeanWindow()
{
    if (const std::optional<int> window = plot_view->askMeanWindow(m_mean_window)) {
        setMeanWindow(*window);
        // Choosing a window also turns the mean on.
        setMeanShown(true);
    }
}

void DataPlotPresenter::applySpan()
{
    signal_plot->setXSpan(span());
}

double DataPlotPresenter::span() const
{
    // Each mode keeps its own span, so switching the x axis applies the other one.
    return m_x_mode == SampleAxis::Mode::Time ? m_ranges.time_span : m_ranges.reading_span;
}

void DataPlotPresenter::updateNote(qsizetype mean_readings_per_point)
{
    QStringList lines;
    // Taken from the shown buffer's tally, so a paused view reports its own count.
    const qsizetype left_out = nonPositiveCount();
    if (m_logarithmic && left_out > 0)
        lines << (left_out == 1 ? tr("1 reading ≤ 0 not drawn on the log axis")
                                : tr("%1 readings ≤ 0 not drawn on the log axis")
                                      .arg(QLocale().toString(left_out)));
    // The two mean lines exclude each other: too few readings comes first. Otherwise, thinning is
    // noted only when one point stands for more readings than the window, e.g. window 100 at 250
    // readings per point.
    if (m_mean_shown && shown_data().size() < m_mean_window)
        lines << tr("Running mean: fewer than %1 readings").arg(QLocale().toString(m_mean_window));
    else if (m_mean_shown && mean_readings_per_point > m_mean_window)
        lines << tr("Running mean of %1 drawn at 1 reading in %2")
                     .arg(QLocale().toString(m_mean_window),
                         QLocale().toString(mean_readings_per_point));
    plot_view->setNote(lines.join(QLatin1Char('\n')));
}

qsizetype DataPlotPresenter::countNonPositive(const SignalBuffer &data)
{
    // A full pass over the buffer, used only after a resize or shift; appends adjust the tally
    // instead.
    qsizetype count = 0;
    for (qsizetype index = 0; index < data.size(); ++index)
        count += data.at(index) <= 0 ? 1 : 0;
    return count;
}
