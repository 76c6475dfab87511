/*
 * Builds one detector's console from its page and a set of presenters, then links them so that
 * detector events, markers and zeroing requests pass between them. The measurement presenter owns
 * the session; recording and publishing take the session's outputs directly, while markers and
 * gaps go through the connections made once in _wire. The console keeps a copy of the detector's
 * settings and its last temperature, updated from the toolbar slots and from what the detector
 * reports back. It emits state_changed when measuring, reconnecting or recording changes, so that
 * the tab label can be refreshed. finish and the destructor both stop measuring and drain the task
 * pool before anything is closed.
 */
#include "DetectorConsole.h"

#include "SiPM.h"
#include "measurement/MeasurementSession.h"
#include "measurement/RecordingEvent.h"
#include "presenters/CountingStatisticsPresenter.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/MarkerPresenter.h"
#include "presenters/PdConsolePresenter.h"
#include "presenters/RecordingPresenter.h"
#include "presenters/StatisticsPresenter.h"
#include "views/StatusBar.h"
#include "views/console_views/ConsoleTab.h"

#include <QAction>
#include <QCoreApplication>
#include <QSettings>

#include <chrono>

namespace {

// Recording and publishing use these as on/off switches, and QAction emits toggled only when it is
// checkable.
QAction *checkableAction(QObject *parent)
{
    auto *action = new QAction(parent);
    action->setCheckable(true);
    return action;
}

// Flattens the map into triples of key, line colour and cross colour, so that QSettings can store
// a plain string list; the keys come out in the map's sorted order.
QStringList coloursToList(const QMap<QString, PlotColours> &colours)
{
    QStringList list;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        list << it.key() << it->line << it->cross;
    return list;
}

QMap<QString, PlotColours> coloursFromList(const QStringList &list)
{
    QMap<QString, PlotColours> colours;
    // Reads whole triples only: a list of 7 entries gives two curves, and the last entry is
    // dropped because 6 + 2 is not below 7.
    for (qsizetype i = 0; i + 2 < list.size(); i += 3)
        colours.insert(list.at(i), { list.at(i + 1), list.at(i + 2) });
    return colours;
}

} // namespace

// Members are built in declaration order, so thread_pool exists before pd_presenter and
// pd_presenter exists before the marker and statistics presenters that take its plot presenter;
// the path question is wrapped so that the caller receives this console.
DetectorConsole::DetectorConsole(ConsoleTab *tab, QThreadPool *pool, StatusBar *status_bar,
    PathQuestion ask_path, PublishingPresenter::ChoiceQuestion ask_broker, QObject *parent)
    : QObject(parent)
    , tab(tab)
    , thread_pool(pool ? pool : new QThreadPool(this))
    , record_action(checkableAction(this))
    , publish_action(checkableAction(this))
    , pd_presenter(new PdConsolePresenter(tab, thread_pool, this))
    , recording_presenter(new RecordingPresenter(
          record_action, status_bar, [this, ask_path] { return ask_path(*this); }, this))
    , publishing_presenter(
          new PublishingPresenter(publish_action, status_bar, std::move(ask_broker), this))
    , marker_presenter(new MarkerPresenter(
          tab->data_plot, tab->marker_list, pd_presenter->plot_presenter(), this))
    , statistics_presenter(new StatisticsPresenter(
          tab->data_plot, tab->statistics_panel, pd_presenter->plot_presenter(), this))
    , counting_presenter(new CountingStatisticsPresenter(
          statistics_presenter, tab->statistics_panel, pd_presenter->plot_presenter(), this))
    , m_status_bar(status_bar)
{
    _wire();
}

// Blocks until every pooled task has returned, so that no task reports into the child presenters
// that QObject destroys after this body.
DetectorConsole::~DetectorConsole()
{
    pd_presenter->stopMeasurement();
    thread_pool->waitForDone();
}

void DetectorConsole::_wire()
{
    MeasurementSession *session = pd_presenter->session();
    connect(pd_presenter, &PdConsolePresenter::disconnect_signal, recording_presenter,
        &RecordingPresenter::finishRecording);
    connect(pd_presenter, &PdConsolePresenter::disconnect_signal, publishing_presenter,
        &PublishingPresenter::detectorGone);
    // A marker's row stands where its text was kept, among the readings of that moment,
    // and tells when it was set.
    connect(marker_presenter, &MarkerPresenter::marker_signal, pd_presenter,
        [this](int number, const QString &text, MarkerPresenter::SteadyTime set_at) {
            // The offset is how long before the text was settled the marker was set, on the steady
            // clock, in milliseconds; a marker set 2.5 s before its text was confirmed carries
            // 2500 ms.
            pd_presenter->addEvent(RecordingEvent::marker(number, text,
                std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - set_at)));
        });
    // A zeroing request from the statistics panel goes to the measurement presenter, which answers
    // through baseline_signal.
    connect(statistics_presenter, &StatisticsPresenter::zero_to_signal, pd_presenter,
        &PdConsolePresenter::zeroTo);
    // When the detector returns, a dashed gap line is placed at the next reading.
    connect(pd_presenter, &PdConsolePresenter::detector_back_signal, marker_presenter,
        &MarkerPresenter::addGap);
    // Readings and events reach the recording and the broker as outputs of the session,
    // on the measurement's thread.
    recording_presenter->setSession(session);
    publishing_presenter->setSession(session);
    // Both functions read the session when a recording starts, not now: the current settings
    // events followed by a zero-offset event, and the session clock.
    recording_presenter->setStartRows(
        [session] {
            return session->settingsEvents() << RecordingEvent::zeroOffset(session->zeroOffset());
        },
        [session] { return session->now(); });

    connect(
        pd_presenter, &PdConsolePresenter::reading_signal, this, [this](const Reading &reading) {
            // Kept for temperature(); the reading goes out with the name so that a listener to
            // several consoles can tell them apart, and the name is empty without device details.
            m_temperature = reading.temperature;
            emit reading_signal(m_name, reading);
        });
    // What the detector holds after a zeroing or a refused setting is what it has.
    connect(pd_presenter, &PdConsolePresenter::baseline_signal, this,
        [this](int baseline) { m_settings.baseline = baseline; });
    connect(pd_presenter, &PdConsolePresenter::setting_refused_signal, this,
        [this](const QString &, const QString &setting, int actual) {
            // Only the three settings the toolbar shows are mirrored, and any other refused name
            // leaves m_settings unchanged; tcomp arrives as an int, and any nonzero value means
            // on.
            if (setting == QLatin1String("baseline"))
                m_settings.baseline = actual;
            else if (setting == QLatin1String("tcomp"))
                m_settings.temp_comp = actual != 0;
            else if (setting == QLatin1String("precision"))
                m_settings.precision = actual;
        });
    connect(session, &MeasurementSession::stopped, this, &DetectorConsole::state_changed);
    connect(session, &MeasurementSession::disconnected, this, [this] {
        // Cleared so that temperature() stays empty until a reading comes from a new connection.
        m_temperature.reset();
        emit state_changed();
    });
    connect(session, &MeasurementSession::detector_lost, this, &DetectorConsole::state_changed);
    connect(session, &MeasurementSession::reconnect_ended, this, &DetectorConsole::state_changed);
    connect(session, &MeasurementSession::detector_back, this, &DetectorConsole::state_changed);
    connect(record_action, &QAction::toggled, this, &DetectorConsole::state_changed);
}

QString DetectorConsole::tabLabel() const
{
    // A product id SIPM-A1 and serial 1042 while measuring and recording give "SIPM-A1 1042 ·
    // measuring · recording"; waiting for the detector is shown in place of measuring, never with
    // it.
    QString label = m_device
        ? QStringLiteral("%1 %2").arg(m_device->product_id()).arg(m_device->serial_no())
        : tr("Photodetector");
    QStringList states;
    if (pd_presenter->isReconnecting())
        states << tr("waiting for it to come back");
    else if (pd_presenter->isRunning())
        states << tr("measuring");
    if (recording_presenter->isRecording())
        states << tr("recording");
    if (!states.isEmpty())
        label += QStringLiteral(" · ") + states.join(QStringLiteral(" · "));
    return label;
}

bool DetectorConsole::hasDetector() const
{
    return pd_presenter->hasDetector();
}

bool DetectorConsole::isBusy() const
{
    // Any task still active in the pool counts as busy, as does waiting for a lost detector.
    return thread_pool->activeThreadCount() > 0 || pd_presenter->isReconnecting();
}

void DetectorConsole::connectDetector(std::shared_ptr<SiPM> detector,
    const std::optional<TavrinDeviceDetails> &device, const DetectorSettings &settings)
{
    m_device = device;
    // The name joins product id and serial with a dash, unlike the label's space; it keys the
    // per-detector settings group, and while it is empty the config methods do nothing.
    m_name = device ? QStringLiteral("%1-%2").arg(device->product_id()).arg(device->serial_no())
                    : QString();
    m_settings = settings;
    // Without device details the measurement presenter gets only the detector, with no search
    // record for reconnecting to follow.
    if (device)
        pd_presenter->connectPd(std::move(detector), *device, settings);
    else
        pd_presenter->connectPd(std::move(detector));
    // Held already; the readings carry it from here.
    pd_presenter->session()->setBaseline(settings.baseline);
    if (device) {
        const std::optional<Version> firmware = device->firmware();
        // Published with the firmware version as text, or empty when the device reports none.
        publishing_presenter->setDevice({ device->product_id(), device->serial_no(),
            firmware ? firmware->toString() : QString() });
    }
    emit state_changed();
}

void DetectorConsole::setInFront(bool in_front)
{
    // A console behind the front stops drawing and lets go of the shared status bar, so only the
    // front console writes to it.
    pd_presenter->plot_presenter()->setDrawing(in_front);
    recording_presenter->setStatusBar(in_front ? m_status_bar : nullptr);
    publishing_presenter->setStatusBar(in_front ? m_status_bar : nullptr);
}

void DetectorConsole::finish()
{
    pd_presenter->stopMeasurement();
    thread_pool->waitForDone();
    // The last readings of the task are still on their way to the recording.
    QCoreApplication::sendPostedEvents(pd_presenter);
    // Closing only after those queued events are delivered keeps the last readings in the file;
    // this order needs waitForDone first.
    recording_presenter->finishRecording();
    publishing_presenter->finishPublishing();
}

QString DetectorConsole::_group() const
{
    // For the name SIPM-A1-1042 this gives "src.presenters.DetectorConsole/SIPM-A1-1042".
    return QStringLiteral("%1/%2").arg(QLatin1String(GROUP), m_name);
}

void DetectorConsole::readDetectorConfig()
{
    DataPlotPresenter *plot = pd_presenter->plot_presenter();
    if (m_name.isEmpty())
        return;
    QSettings settings;
    // A stored data length marks a detector that was seen before; otherwise the plot reads the
    // plot presenter's shared group, and colours apply only when a non-empty list was kept.
    const bool known = settings.contains(
        QStringLiteral("%1/%2").arg(_group(), DataPlotPresenter::DATA_LENGTH_KEY));
    plot->readPlotConfig(known ? _group() : DataPlotPresenter::SETTINGS_GROUP);
    const QStringList colours
        = settings.value(QStringLiteral("%1/%2").arg(_group(), QLatin1String(COLOURS_KEY)))
              .toStringList();
    if (!colours.isEmpty())
        plot->setLineColours(coloursFromList(colours));
}

void DetectorConsole::writeDetectorConfig() const
{
    if (m_name.isEmpty())
        return;
    DataPlotPresenter *plot = pd_presenter->plot_presenter();
    // Written under this detector's own group, so that the data length key is found on the next
    // read.
    plot->writePlotConfig(_group());
    QSettings settings;
    settings.setValue(QStringLiteral("%1/%2").arg(_group(), QLatin1String(COLOURS_KEY)),
        coloursToList(plot->line_colours()));
}

void DetectorConsole::run(bool on)
{
    pd_presenter->runClicked(on);
    // Emitted at once, because tabLabel depends on whether the presenter is running.
    emit state_changed();
}

void DetectorConsole::setBaseline(int baseline)
{
    // Stored before the request goes out; a refusal or a zeroing reported later overwrites it with
    // the detector's own value, as for the other two settings.
    m_settings.baseline = baseline;
    pd_presenter->setBaseline(baseline);
}

void DetectorConsole::setTempComp(bool temp_comp)
{
    m_settings.temp_comp = temp_comp;
    pd_presenter->setTempComp(temp_comp);
}

void DetectorConsole::setPrecision(int precision)
{
    m_settings.precision = precision;
    pd_presenter->setPrecision(precision);
}
