#pragma once

#include "ErrorInfo.h"
#include "SerialPortEntry.h"
#include "TavrinDeviceDetails.h"
#include "measurement/DetectorSettings.h"
#include "measurement/MeasurementEnd.h"
#include "measurement/Reading.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ConsoleTab;
class DataDisplay;
class DataPlotPresenter;
class MeasurementSession;
class OutputLCD;
class QThreadPool;
class SiPM;

// Steers the connected photodetector's measurement session: starts and stops it, sends
// setting changes to it or straight to the detector, zeroes the detector, and shows
// every reading on the read-outs and the plot, after the console's zero offset.
//
// Every call it makes to the detector goes through the driver, which runs one
// exchange at a time on its own serial thread; so a change made while a stopping
// task still holds the port waits for the task's exchange instead of mixing with it.
//
// With reconnecting on, a measurement that ends because the detector went away does
// not end the connection: the session searches for the same detector (product id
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
    MeasurementSession *session() const { return m_session; }
    bool hasDetector() const;
    bool isRunning() const;
    // The detector went away and is searched for.
    bool isReconnecting() const;
    // The zero offset subtracted from the counts, while the zero is on.
    std::optional<qint64> zeroOffset() const;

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
    // Zeroes against `offset` instead of the live count, as the zero button does.
    void zeroTo(qint64 offset);
    void setReconnect(bool on);
    // How long a lost detector is searched for; a change counts from the next loss.
    void setReconnectTimeout(std::chrono::milliseconds timeout);
    // One count and temperature as a measurement task's data_signal delivers them, taken
    // as a reading that arrives now.
    void _receiveData(int data, double temperature);
    // One reading of the session, numbered and stamped where its reply arrived.
    void _receiveReading(Reading reading);
    // An event of the run, put among the readings where it happened.
    void addEvent(const QString &text);

signals:
    void baseline_signal(int baseline);
    void comm_error_signal(const QString &message);
    void disconnect_signal();
    void error_signal(const ErrorInfo &error);
    void message_signal(const QString &message);
    void temperature_signal(double temperature);
    // Every reading that reaches the console, its zeroed count as shown.
    void reading_signal(const Reading &reading);
    // An event of the run at its place among the readings.
    void event_signal(const QString &text, const Stamp &time);
    // The detector ("SIPM-A1-1042") went away during a measurement and is searched for.
    void detector_lost_signal(const QString &detector);
    // Once a second while it is searched for: the seconds since it went away.
    void reconnect_wait_signal(const QString &detector, int seconds);
    // The search has ended, with the detector back or not.
    void reconnect_end_signal();
    // The detector is back and measures again, its settings restored, gap_ms after it
    // went away; its readings follow.
    void detector_back_signal(qint64 gap_ms);
    // The idle detector answered a setting with another value, `actual` ("baseline",
    // "tcomp" or "precision"): what it holds.
    void setting_refused_signal(const QString &message, const QString &setting, int actual);

private:
    void _failed(MeasurementEnd why, const ErrorInfo &error);
    void _pdDisconnected();
    void _threadError(const ErrorInfo &error);
    void _resetDataDisplay();
    void _enableZeroCount(bool on);
    bool hasExtremes() const;
    void _resetValues();
    void _reportLostConnection();
    bool _writeToDetector(const std::function<void()> &write, const QString &failure);
    void _zeroFailed();

    DataPlotPresenter *const m_plot_presenter;
    MeasurementSession *const m_session;
    qint64 m_max_count;
    qint64 m_min_count;
    qint64 m_zero = 0;
    std::optional<qint64> m_requested_zero;
};
