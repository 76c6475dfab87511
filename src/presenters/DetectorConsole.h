#pragma once

#include "TavrinDeviceDetails.h"
#include "measurement/DetectorSettings.h"
#include "measurement/Reading.h"
#include "presenters/PublishingPresenter.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class ConsoleTab;
class CountingStatisticsPresenter;
class MarkerPresenter;
class PdConsolePresenter;
class QAction;
class RecordingPresenter;
class SiPM;
class StatisticsPresenter;
class StatusBar;

// One detector's whole console: its page (read-outs, plot, markers, statistics) with
// the presenters behind it, its recording and its publishing. It measures on a task
// pool of its own unless given one, and keeps the settings the toolbar shows for it,
// so that the toolbar can show whichever detector's page is in front.
class DetectorConsole : public QObject
{
    Q_OBJECT

public:
    // Plot settings and curve colours kept per detector, under "<group>/<name>/...".
    static constexpr const char *GROUP = "src.presenters.DetectorConsole";
    static constexpr const char *COLOURS_KEY = "colours";

    // Asks for the file to record this console's detector to; empty when cancelled.
    using PathQuestion = std::function<QString(const DetectorConsole &)>;

    // Without a pool the console makes its own.
    DetectorConsole(ConsoleTab *tab, QThreadPool *pool, StatusBar *status_bar,
        PathQuestion ask_path, PublishingPresenter::ChoiceQuestion ask_broker,
        QObject *parent = nullptr);
    // Its tasks end before anything they report to goes.
    ~DetectorConsole() override;

    ConsoleTab *const tab;
    QThreadPool *const thread_pool;
    // On while recording or publishing; the window's menu shows the front console's.
    QAction *const record_action;
    QAction *const publish_action;
    PdConsolePresenter *const pd_presenter;
    RecordingPresenter *const recording_presenter;
    PublishingPresenter *const publishing_presenter;
    MarkerPresenter *const marker_presenter;
    StatisticsPresenter *const statistics_presenter;
    CountingStatisticsPresenter *const counting_presenter;

    // The detector as the search named it, while one is connected.
    const std::optional<TavrinDeviceDetails> &device() const { return m_device; }
    // "SIPM-A1-1042"; empty without a detector known by name.
    QString name() const { return m_name; }
    // "SIPM-A1 1042" and the state: measuring, recording, waiting for it to come back.
    QString tabLabel() const;
    const DetectorSettings &settings() const { return m_settings; }
    std::optional<double> temperature() const { return m_temperature; }
    bool hasDetector() const;
    // Measuring or waiting for the detector to come back.
    bool isBusy() const;

    // Takes over a detector that answered with `settings`; `device` as the search
    // found it, which reconnecting follows.
    void connectDetector(std::shared_ptr<SiPM> detector,
        const std::optional<TavrinDeviceDetails> &device, const DetectorSettings &settings);
    // In front, the console draws its plot and shows its recording and publishing
    // on the status bar; behind, neither.
    void setInFront(bool in_front);
    // Stops measuring, waits for the last readings and closes recording and publishing.
    void finish();
    // The plot settings last kept for this detector, or the console's own for one
    // never seen.
    void readDetectorConfig();
    void writeDetectorConfig() const;

public slots:
    // The run button's request.
    void run(bool on);
    void setBaseline(int baseline);
    void setTempComp(bool temp_comp);
    void setPrecision(int precision);

signals:
    // Every reading of this console, with its detector's name.
    void reading_signal(const QString &name, const Reading &reading);
    // Measuring, recording or waiting for the detector changed.
    void state_changed();

private:
    void _wire();
    QString _group() const;

    std::unique_ptr<QThreadPool> m_own_pool;
    StatusBar *const m_status_bar;
    std::optional<TavrinDeviceDetails> m_device;
    QString m_name;
    DetectorSettings m_settings;
    std::optional<double> m_temperature;
};
