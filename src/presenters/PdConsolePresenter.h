#pragma once

#include "ErrorInfo.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ConsoleTab;
class DataDisplay;
class DataPlotPresenter;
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

    void updateTheme(const QString &theme);
    void writeConfig();
    void readConfig();
    void connectPd(std::shared_ptr<SiPM> detector);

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
    void _startTask();
    void _writeToDetector(const std::function<void()> &write, const QString &failure);
    void _zeroFailed();

    QThreadPool *const m_thread_pool;
    DataPlotPresenter *const m_plot_presenter;
    std::shared_ptr<PdControlThread> m_measure_thread;
    std::shared_ptr<SiPM> m_detector;
    std::shared_ptr<Worker> m_zero_worker;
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
