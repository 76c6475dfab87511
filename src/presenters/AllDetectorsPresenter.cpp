/*
 * Plots each added detector's zeroed counts on one shared time axis and, once a signal and a
 * reference detector are chosen, their ratio on an axis of its own. addReading appends each
 * reading to its detector's trace; if the detector holds a ratio role, the reading also goes to
 * the RatioPairing, and takeOutcomes moves the settled pairs into the ratio series. Redraws are
 * merged by a single-shot timer: drawFrame hands each curve the points of its readings reduced to
 * the visible range and pixel width, replots, and reduces once more if the replot moved the axes.
 * Choosing a pair rebuilds the ratio by merging the two held traces in time order. Changes the
 * code makes to the combo boxes are made with their signals blocked, so that ratioChosen never
 * runs halfway through an edit.
 */
#include "AllDetectorsPresenter.h"

#include "DenseLineGraph.h"
#include "SingleYPlot.h"
#include "util/LoggingFunctions.h"
#include "views/console_views/AllDetectorsView.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// Used by log_initialisation and by the warning for rejected readings.
Q_LOGGING_CATEGORY(lcAllPlot, "src.presenters.AllDetectorsPresenter")

QVector<QCPGraphData> graphData(const QList<QPointF> &points)
{
    // Keeps the order of the points; setCurves passes them on as already sorted, so the points
    // must rise in x.
    QVector<QCPGraphData> data;
    data.reserve(points.size());
    for (const QPointF &point : points)
        data.append(QCPGraphData(point.x(), point.y()));
    return data;
}

} // namespace

// Owned through m_detectors, which keeps the order detectors joined in; m_by_name points into the
// same objects, so addDetector and removeDetector change both together.
struct AllDetectorsPresenter::Detector
{
    enum class Role { None, Signal, Reference };

    QString name;
    // Index into the view's curve palette, picked by freeColour.
    int colour = 0;
    DenseLineGraph *curve = nullptr;
    DetectorTrace readings;
    // Set by ratioChosen: at most one detector is Signal and one other is Reference, because names
    // are unique and a pair needs two different names.
    Role role = Role::None;
};

AllDetectorsPresenter::AllDetectorsPresenter(AllDetectorsView *view, QObject *parent)
    : QObject(parent)
    , view(view)
{
    log_initialisation(lcAllPlot(), QStringLiteral("AllDetectorsPresenter"));
    // Single-shot, so that many readings arriving before it fires cost one frame.
    m_redraw.setSingleShot(true);
    m_redraw.setInterval(REDRAW_INTERVAL_MS);
    connect(&m_redraw, &QTimer::timeout, this, &AllDetectorsPresenter::drawFrame);
    // Drawn directly, because scheduleRedraw does nothing while the page is hidden.
    connect(view, &AllDetectorsView::shown, this, &AllDetectorsPresenter::drawFrame);
    // Pans, zooms and resizes show other readings: reduce them afresh.
    connect(view->plot, &QCustomPlot::afterReplot, this, &AllDetectorsPresenter::viewChanged);
    // Either box changing re-reads both, so one handler serves both.
    connect(view->signal_box, &QComboBox::currentIndexChanged, this,
        &AllDetectorsPresenter::ratioChosen);
    connect(view->reference_box, &QComboBox::currentIndexChanged, this,
        &AllDetectorsPresenter::ratioChosen);
}

AllDetectorsPresenter::~AllDetectorsPresenter() = default;

QStringList AllDetectorsPresenter::detectors() const
{
    QStringList names;
    for (const auto &detector : m_detectors)
        names.append(detector->name);
    return names;
}

DenseLineGraph *AllDetectorsPresenter::curveOf(const QString &name) const
{
    const Detector *detector = find(name);
    return detector ? detector->curve : nullptr;
}

void AllDetectorsPresenter::addDetector(const QString &name)
{
    // A duplicate would leave two detectors under one key in m_by_name.
    if (name.isEmpty() || find(name))
        return;
    auto detector = std::make_unique<Detector>(Detector {
        name, freeColour(), nullptr, DetectorTrace(m_data_length), Detector::Role::None });
    detector->curve = view->addCurve(name, AllDetectorsView::curveColour(detector->colour));
    m_by_name.emplace(name, detector.get());
    m_detectors.push_back(std::move(detector));
    // Adding the first item to an empty combo box makes it current; unblocked, that would run
    // ratioChosen mid-add.
    const QSignalBlocker signalBlocker(view->signal_box);
    const QSignalBlocker referenceBlocker(view->reference_box);
    view->signal_box->addItem(name);
    view->reference_box->addItem(name);
}

void AllDetectorsPresenter::removeDetector(const QString &name)
{
    Detector *detector = find(name);
    if (!detector)
        return;
    // Removing either half ends the ratio: roles and pairing are reset, but m_ratio is kept so
    // that the ended curve stays drawn with its note.
    if (detector->role != Detector::Role::None) {
        // Built before the names are cleared, since the message names both.
        m_ended = tr("The ratio %1 / %2 ended: %3 was removed.").arg(m_signal, m_reference, name);
        for (const auto &each : m_detectors)
            each->role = Detector::Role::None;
        m_signal.clear();
        m_reference.clear();
        m_pairing = RatioPairing();
    }
    view->removeCurve(detector->curve);
    {
        const QSignalBlocker signalBlocker(view->signal_box);
        const QSignalBlocker referenceBlocker(view->reference_box);
        view->signal_box->removeItem(view->signal_box->findText(name));
        view->reference_box->removeItem(view->reference_box->findText(name));
        // Blocked, so ratioChosen does not run here and wipe the ended-ratio note.
        if (m_signal.isEmpty())
            view->signal_box->setCurrentIndex(AllDetectorsView::NO_RATIO_ENTRY);
    }
    // The map entry goes first; erasing from m_detectors destroys the Detector.
    m_by_name.erase(name);
    std::erase_if(m_detectors, [detector](const auto &each) { return each.get() == detector; });
    showRatioChoice();
    scheduleRedraw();
}

void AllDetectorsPresenter::addReading(const QString &name, const Reading &reading)
{
    const auto found = m_by_name.find(name);
    if (found == m_by_name.end())
        return;
    Detector &detector = *found->second;
    // The first reading of any detector fixes the shared origin.
    const qint64 time = plotTime(reading.time.monotonic);
    // A rejected reading also stays out of the pairing, so the pairing only sees readings the
    // trace holds, as rebuildRatio assumes.
    if (detector.readings.append(reading.zeroed, time) != SignalBuffer::Append::Kept) {
        log_warning(lcAllPlot(),
            QStringLiteral("Count %1 of %2 at %3 ms is out of range or out of order; not plotted")
                .arg(reading.zeroed)
                .arg(name)
                .arg(time));
        return;
    }
    switch (detector.role) {
    case Detector::Role::Signal:
        // The pairing may settle any number of outcomes into m_settled, including none.
        m_pairing.addSignal(time, reading.zeroed, m_settled);
        takeOutcomes();
        break;
    case Detector::Role::Reference:
        m_pairing.addReference(time, reading.zeroed, m_settled);
        takeOutcomes();
        break;
    case Detector::Role::None:
        break;
    }
    scheduleRedraw();
}

void AllDetectorsPresenter::setRatio(const QString &signal, const QString &reference)
{
    {
        const QSignalBlocker signalBlocker(view->signal_box);
        const QSignalBlocker referenceBlocker(view->reference_box);
        // An empty or unknown signal selects the no-ratio entry, and the reference box is then
        // left alone.
        const int signalEntry = signal.isEmpty() ? -1 : view->signal_box->findText(signal);
        const int referenceEntry = view->reference_box->findText(reference);
        const bool known = signalEntry > AllDetectorsView::NO_RATIO_ENTRY && referenceEntry >= 0;
        view->signal_box->setCurrentIndex(known ? signalEntry : AllDetectorsView::NO_RATIO_ENTRY);
        if (known)
            view->reference_box->setCurrentIndex(referenceEntry);
    }
    // Called once, after both boxes are set; with their signals live, setting the first box would
    // briefly pair it with the old reference.
    ratioChosen();
}

void AllDetectorsPresenter::setDataLength(qsizetype length)
{
    // Lengths below one are raised to one.
    m_data_length = std::max(length, qsizetype(1));
    for (const auto &detector : m_detectors)
        detector->readings.setCapacity(m_data_length);
    m_ratio.setCapacity(m_data_length);
    scheduleRedraw();
}

void AllDetectorsPresenter::updateTheme(const QString &theme)
{
    view->setTheme(theme);
}

AllDetectorsPresenter::Detector *AllDetectorsPresenter::find(const QString &name) const
{
    const auto found = m_by_name.find(name);
    return found == m_by_name.end() ? nullptr : found->second;
}

int AllDetectorsPresenter::freeColour() const
{
    // Lowest index that no detector uses, e.g. 1 when 0 and 2 are taken.
    for (int colour = 0; colour < AllDetectorsView::CURVE_COLOURS; ++colour) {
        const bool taken = std::any_of(m_detectors.cbegin(), m_detectors.cend(),
            [colour](const auto &detector) { return detector->colour == colour; });
        if (!taken)
            return colour;
    }
    // Every colour is used, so colours repeat, cycling by detector count.
    return int(m_detectors.size() % AllDetectorsView::CURVE_COLOURS);
}

qint64 AllDetectorsPresenter::plotTime(std::chrono::steady_clock::time_point monotonic)
{
    if (!m_origin)
        m_origin = monotonic;
    // Rounded down to whole milliseconds, e.g. 2.9 ms after the origin plots at 2.
    return std::chrono::floor<std::chrono::milliseconds>(monotonic - *m_origin).count();
}

void AllDetectorsPresenter::takeOutcomes()
{
    for (const RatioPairing::Outcome &outcome : m_settled)
        m_ratio.append(outcome);
    m_settled.clear();
}

void AllDetectorsPresenter::ratioChosen()
{
    const int signalEntry = view->signal_box->currentIndex();
    // An index at or below the no-ratio entry means no signal was chosen.
    const QString signal = signalEntry > AllDetectorsView::NO_RATIO_ENTRY
        ? view->signal_box->currentText()
        : QString();
    const QString reference = view->reference_box->currentText();
    // An unknown detector, a missing one or the same detector twice gives no ratio, and every role
    // becomes None.
    const bool valid = find(signal) && find(reference) && signal != reference;
    m_signal = valid ? signal : QString();
    m_reference = valid ? reference : QString();
    // A fresh choice drops the note of an ended ratio.
    m_ended.clear();
    for (const auto &detector : m_detectors) {
        detector->role = detector->name == m_signal ? Detector::Role::Signal
            : detector->name == m_reference         ? Detector::Role::Reference
                                                    : Detector::Role::None;
    }
    rebuildRatio();
    showRatioChoice();
    scheduleRedraw();
}

void AllDetectorsPresenter::rebuildRatio()
{
    // Starts over, so the ratio covers only the readings still held, as if they had just arrived.
    m_pairing = RatioPairing();
    m_ratio.clear();
    m_settled.clear();
    const Detector *signal = find(m_signal);
    const Detector *reference = find(m_reference);
    if (!signal || !reference)
        return;
    // The readings held, in the order of their times, as they would have come.
    std::vector<qint32> signalCounts;
    std::vector<qint64> signalTimes;
    signal->readings.copy(signalCounts, signalTimes);
    std::vector<qint32> referenceCounts;
    std::vector<qint64> referenceTimes;
    reference->readings.copy(referenceCounts, referenceTimes);
    size_t s = 0;
    size_t r = 0;
    // Merges the two traces by time, reference first on ties. For example, signal times 10 and 30
    // with reference times 10 and 20 are fed as R10, S10, R20, S30.
    while (s < signalTimes.size() || r < referenceTimes.size()) {
        if (r < referenceTimes.size()
            && (s == signalTimes.size() || referenceTimes[r] <= signalTimes[s])) {
            m_pairing.addReference(referenceTimes[r], referenceCounts[r], m_settled);
            ++r;
        } else {
            m_pairing.addSignal(signalTimes[s], signalCounts[s], m_settled);
            ++s;
        }
        // Moves the outcomes after every step, as addReading does.
        takeOutcomes();
    }
}

void AllDetectorsPresenter::showRatioChoice()
{
    const bool active = !m_signal.isEmpty();
    // An ended ratio stays shown only while it still has points.
    const bool shown = active || (!m_ended.isEmpty() && !m_ratio.isEmpty());
    DenseLineGraph *curve = view->ratio_curve;
    if (active)
        curve->setName(QStringLiteral("%1 / %2").arg(m_signal, m_reference));
    // A hidden ratio keeps no points, so an ended ratio that is hidden stays empty.
    if (!shown)
        curve->data()->clear();
    curve->setVisible(shown);
    view->ratio_axis->setVisible(shown);
    if (shown)
        curve->addToLegend();
    else
        curve->removeFromLegend();
    showStatistics();
}

// A hidden page costs the GUI thread nothing per reading; it is drawn once when shown.
void AllDetectorsPresenter::scheduleRedraw()
{
    // An active timer means a frame is already due, so nothing is added.
    if (view->isVisible() && !m_redraw.isActive())
        m_redraw.start();
}

void AllDetectorsPresenter::drawFrame()
{
    QElapsedTimer cost;
    cost.start();
    // Stopped in case the frame came from the view being shown while a timer was pending.
    m_redraw.stop();
    // Set for the whole frame so that the replots' afterReplot calls do not schedule another
    // frame; the rollback restores the old value on every exit path.
    const QScopedValueRollback guard(m_drawing, true);
    // Auto-ranging or new tick labels can move the view while it is drawn; a second
    // pass reduces for the view as it ended up.
    for (int pass = 0; pass < 2; ++pass) {
        const View wanted = wantedView();
        setCurves(wanted);
        view->plot->replot();
        // viewChanged compares against this view to tell user pans and zooms from the frame's own
        // replots.
        m_reduced = shownView();
        if (m_reduced == wanted)
            break;
    }
    showStatistics();
    // However many readings the curves hold, redrawing them takes at most a share
    // of the GUI thread: a costly frame waits longer for the next.
    m_redraw.setInterval(
        int(std::max(qint64(REDRAW_INTERVAL_MS), WAIT_PER_FRAME_COST * cost.elapsed())));
}

AllDetectorsPresenter::View AllDetectorsPresenter::wantedView() const
{
    View wanted = shownView();
    // With time not auto-ranged, the user's pan and zoom are kept.
    if (!view->plot->isAutoRange(Qt::Horizontal))
        return wanted;
    std::optional<qint64> oldest;
    std::optional<qint64> newest;
    for (const auto &detector : m_detectors) {
        if (detector->readings.isEmpty())
            continue;
        const qint64 first = detector->readings.timeAt(0);
        const qint64 last = detector->readings.timeAt(detector->readings.size() - 1);
        oldest = oldest ? std::min(*oldest, first) : first;
        newest = newest ? std::max(*newest, last) : last;
    }
    // The ratio keeps as many signal readings as the signal's curve, but the newest
    // wait for their reference reading: its oldest can lie before the curve's.
    if (view->ratio_curve->visible() && !m_ratio.isEmpty()) {
        const qint64 first = m_ratio.at(0).time;
        const qint64 last = m_ratio.at(m_ratio.size() - 1).time;
        oldest = oldest ? std::min(*oldest, first) : first;
        newest = newest ? std::max(*newest, last) : last;
    }
    // The range needs two different times; with one time or none the current range stays, and no
    // empty range is set.
    if (oldest && *newest > *oldest) {
        wanted.lower = RatioSeries::seconds(*oldest);
        wanted.upper = RatioSeries::seconds(*newest);
    }
    return wanted;
}

AllDetectorsPresenter::View AllDetectorsPresenter::shownView() const
{
    const QCPRange range = view->plot->xAxis->range();
    const QCPAxisRect *rect = view->plot->axisRect();
    // Width is at least 1, so the reduction never gets zero pixel columns.
    return { range.lower, range.upper, rect->left(), std::max(1, rect->width()) };
}

void AllDetectorsPresenter::setCurves(const View &shown)
{
    for (const auto &detector : m_detectors)
        detector->curve->data()->set(graphData(detector->readings.points(shown)), true);
    // A hidden ratio curve gets no new points.
    if (!view->ratio_curve->visible())
        return;
    view->ratio_curve->data()->set(graphData(m_ratio.points(shown)), true);
    // Rescaled only when there are points; the true argument limits it to visible plottables.
    if (view->ratio_curve->dataCount() > 0)
        view->ratio_axis->rescale(true);
}

void AllDetectorsPresenter::showStatistics()
{
    QStringList notes;
    if (!m_ended.isEmpty())
        notes.append(m_ended);
    const bool shown = view->ratio_curve->visible();
    if (!shown) {
        // Cleared so that shownStatistics reports nothing while no ratio is shown.
        m_shown = {};
        view->clearStatistics();
        const bool sameTwice = view->signal_box->currentIndex() > AllDetectorsView::NO_RATIO_ENTRY
            && view->signal_box->currentText() == view->reference_box->currentText();
        if (sameTwice)
            notes.append(tr("Choose two different detectors for a ratio."));
        view->setNote(notes.join(QLatin1Char(' ')));
        return;
    }
    const QCPRange range = view->plot->xAxis->range();
    // Covers only the pairs inside the x range now on screen.
    m_shown = m_ratio.statistics(range.lower, range.upper);
    view->showStatistics(m_shown);
    if (m_shown.unpaired > 0) {
        const std::optional<double> reach = m_pairing.reach();
        notes.append(reach ? tr("No ratio for %1 signal readings shown: no reference reading "
                                "within %2 ms.")
                                 .arg(m_shown.unpaired)
                                 .arg(*reach)
                           : tr("No ratio for %1 signal readings shown: no reference reading "
                                "near enough.")
                                 .arg(m_shown.unpaired));
    }
    if (m_shown.reference_not_positive > 0)
        notes.append(tr("No ratio for %1 signal readings shown: reference count 0 or less.")
                         .arg(m_shown.reference_not_positive));
    view->setNote(notes.join(QLatin1Char(' ')));
}

void AllDetectorsPresenter::viewChanged()
{
    // Ignores the frame's own replots and any replot whose view matches the last reduction.
    if (!m_drawing && shownView() != m_reduced)
        scheduleRedraw();
}
