#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

// The main window's status bar: console messages on the left; the outcome of the
// latest update check and the detector's temperature on the right.
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    // How long "No update available" and "Error checking for updates" stay shown.
    static constexpr std::chrono::milliseconds CLEAR_DELAY { 10000 };

    explicit StatusBar(QWidget *parent = nullptr);

    // Shown only while a lost detector is waited for.
    QLabel *const reconnect_label = new QLabel(this);
    // Shown only while readings are recorded to a file.
    QLabel *const recording_label = new QLabel(this);
    // Shown only while readings are published to a broker.
    QLabel *const publishing_label = new QLabel(this);
    QLabel *const update_label = new QLabel(this);
    // Shown only while a detector is connected: its temperature compensation on or off.
    QLabel *const temp_comp_label = new QLabel(this);
    QLabel *const temperature_title = new QLabel(QStringLiteral("Temperature:"), this);
    QLabel *const temperature_value = new QLabel(QStringLiteral("N/A"), this);

public slots:
    // Degrees Celsius to one decimal place, or "N/A" without a value. A plain double
    // converts, so a void(double) signal connects here directly.
    void setTemperature(std::optional<double> temperature);
    // "Temp. compensation: on" or "off"; hidden without a value.
    void setTempComp(std::optional<bool> on);
    // A link to the download page; it stays until the next outcome replaces it.
    void updateAvailable(const QString &version);
    void noUpdateAvailable();
    // "Error checking for updates", and the reason after it when one is known.
    void updateError(const QString &reason = {});
    void clearError();
    // "Recording: {file name}, {n} readings".
    void showRecording(const QString &file_name, qint64 readings);
    void clearRecording();
    // "Detector lost: waiting for {detector} ({n} s)".
    void showDetectorLost(const QString &detector, int seconds);
    void clearDetectorLost();
    // "Publishing to {host}: {n} readings", then how many wait for the broker and how
    // many were dropped, when any; the broker's state, when it is not connected.
    void showPublishing(const QString &host, qint64 readings, qint64 waiting, qint64 dropped,
        const QString &trouble = {});
    void clearPublishing();

private:
    void _showTimed(const QString &text);

    // One timer for every timed text, restarted by each, so an older text's time-out
    // never clears a newer one.
    QTimer *const m_clearTimer = new QTimer(this);
};
