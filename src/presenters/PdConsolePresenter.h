#pragma once

#include "ErrorInfo.h"
#include "SerialPortEntry.h"
#include "TavrinDeviceDetails.h"
#include "measurement/DetectorSettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ConsoleTab;
class DataDisplay;
class DataPlotPresenter;
class DetectorFollower;
class OutputLCD;
class PdControlThread;
class QThreadPool;
class SiPM;
class Worker;

// Owns the connected photodetector and its measurement: starts and stops the
// measurement task, sends setting changes to the task or straight to the detector,
// zeroes the detector, and shows every reading on the read-outs and the plot.
//
// Every call it makes to the detector goes through the driver, which runs one
// exchange at a time on its own serial thread; so a change made while a stopping
// task still holds the port waits for the task's exchange instead of mixing with it.
//
// With reconnecting on, a measurement that ends because the detector went away does
// not end the connection: the presenter searches for the same detector (product id
// and serial number) on any port until the time-out, gives it back its settings and
// measures on. When the time runs out it reports the communication error it would
// otherwise have reported at once.
class PdConsolePresenter : public QObject
{
    Q_OBJECT

public:
    PdConsolePresenter(ConsoleTab *view, QThreadPool *thread_pool, QObject *parent = nullptr);
    ~PdConsolePresenter() override;

    ConsoleTab *const view;
    DataDisplay *const data_view;

    DataPlotPresenter *plot_presenter() const { return m_plot_presenter; }
    bool hasDetector() const { return m_detector != nullptr; }
    bool isRunning() const { return m_running; }
    // The detector went away and is searched for.
    bool isReconnecting() const { return m_lost.isValid(); }

    void updateTheme(const QString &theme);
    void writeConfig();
    void readConfig();
    void connectPd(std::shared_ptr<SiPM> detector);
    // Also remembers who the detector is and the settings it holds, which is what
    // reconnecting needs to find it again and to give them back.
    void connectPd(std::shared_ptr<SiPM> detector, const TavrinDeviceDetails &identity,
        const DetectorSettings &settings);
    // Where a lost detector is searched for; the system's ports unless set.
    void setPortLister(PortLister lister);

public slots:
    void runClicked(bool run);
    void startMeasurement();
    void stopMeasurement();
    void disconnectPd();
    void setBaseline(int baseline);
    void setTempComp(bool temp_comp);
    void setPrecision(int precision);
    void autoZero();
    void setZero(bool zero);
    void setReconnect(bool on);
    // How long a lost detector is searched for; a change counts from the next loss.
    void setReconnectTimeout(std::chrono::milliseconds timeout);
    // One reading of the measurement task, as its data_signal delivers it.
    void _receiveData(int data, double temperature);

signals:
    void baseline_signal(int baseline);
    void comm_error_signal(const QString &message);
    void disconnect_signal();
    void error_signal(const ErrorInfo &error);
    void message_signal(const QString &message);
    void temperature_signal(double temperature);
    // Every reading that reaches the console: as the detector gave it, and as shown.
    void reading_signal(int raw, qint64 shown, double temperature);
    // The detector ("SIPM-A1-1042") went away during a measurement and is searched for.
    void detector_lost_signal(const QString &detector);
    // Once a second while it is searched for: the seconds since it went away.
    void reconnect_wait_signal(const QString &detector, int seconds);
    // The search has ended, with the detector back or not.
    void reconnect_end_signal();
    // The detector is back and measures again, its settings restored, gap_ms after it
    // went away; its readings follow.
    void detector_back_signal(qint64 gap_ms);

private:
    void _comError(const ErrorInfo &error);
    void _pdDisconnected();
    void _threadStopped();
    void _threadError(const ErrorInfo &error);
    void _taskZeroed(int baseline);
    void zeroError(const ErrorInfo &error);
    void zeroFinished();
    void _resetDataDisplay();
    void _enableZeroCount(bool on);
    bool hasExtremes() const;
    void _resetValues();
    void _startTask(std::shared_ptr<PdControlThread> task);
    bool _shouldReconnect(const ErrorInfo &error) const;
    bool _lostDetector() const { return m_follow_when_stopped || isReconnecting(); }
    void _waitForDetector();
    void _detectorFound(const TavrinDeviceDetails &found);
    void _giveUp();
    void _endWaiting();
    void _showWaiting();
    void _reportLostConnection();
    void _writeToDetector(const std::function<void()> &write, const QString &failure);
    void _zeroFailed();

    QThreadPool *const m_thread_pool;
    DataPlotPresenter *const m_plot_presenter;
    std::shared_ptr<PdControlThread> m_measure_thread;
    std::shared_ptr<SiPM> m_detector;
    std::shared_ptr<Worker> m_zero_worker;
    DetectorFollower *const m_follower;
    std::optional<TavrinDeviceDetails> m_identity;
    DetectorSettings m_settings;
    bool m_reconnect = false;
    std::chrono::milliseconds m_reconnect_timeout;
    // The task reported its detector gone; the search starts once the task has ended.
    bool m_follow_when_stopped = false;
    // Since the detector went away; invalid unless it is searched for.
    QElapsedTimer m_lost;
    QTimer m_wait_ticker;
    qint64 m_max_count;
    qint64 m_min_count;
    qint64 m_zero = 0;
    bool m_running = false;
    // Asked of the running task and not yet known to be done.
    bool m_disconnect_requested = false;
    bool m_task_zero_pending = false;
    // Run was pressed again while the last task was still stopping.
    bool m_start_pending = false;
};
