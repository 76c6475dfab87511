#pragma once

#include "Version.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

class SerialLink;
class TavrinDeviceDetails;
struct Reply;

// The largest count the detector reports (24 bits).
inline constexpr int MAX_SIPM_COUNT = 0xFFFFFF;
// The temperatures, in degrees Celsius, that a detector's sensor can report: wider than
// any semiconductor temperature sensor's range (about -55 to 150), so that only a
// reading no sensor gives is refused.
inline constexpr double MIN_SIPM_TEMPERATURE = -100.0;
inline constexpr double MAX_SIPM_TEMPERATURE = 200.0;

// Driver of the silicon photomultiplier photodetector on a serial port.
//
// Connected mode: connect() opens the port and holds it until close().
// Not connected: every operation opens the port, exchanges one command and one
// reply line, and closes it again.
//
// Any thread may call it: the port lives on the driver's own serial thread, which
// runs one exchange at a time, and a reply that comes after its exchange gave up
// is never taken for the answer to a later command (SerialLink).
class SiPM
{
public:
    // Throws InvalidValueError when port is empty.
    explicit SiPM(const QString &port, int baudrate = 115200, double read_timeout = 5.0,
        double write_timeout = 5.0);
    explicit SiPM(const TavrinDeviceDetails &device_details, int baudrate = 115200,
        double read_timeout = 5.0, double write_timeout = 5.0);
    ~SiPM();

    SiPM(const SiPM &) = delete;
    SiPM &operator=(const SiPM &) = delete;

    QString com_port() const { return m_com_port; }
    int baudrate() const { return m_baudrate; }
    // 30 s while a zeroing runs.
    double read_timeout() const;
    double write_timeout() const { return m_write_timeout; }
    int max_count() const { return MAX_SIPM_COUNT; }
    bool isConnected() const;
    // Lines with something in them that the device sent without answering a command
    // (unasked, naming another command, or beyond a reply), over the driver's life.
    // A count that only grows: a reading during which it moved may not be the
    // device's answer.
    quint64 stray_lines() const;

    void connect(); // SerialPortError on failure
    void close();

    // InvalidValueError for a count whose magnitude exceeds MAX_SIPM_COUNT.
    int read_count();
    // InvalidValueError for a temperature outside MIN_SIPM_TEMPERATURE to
    // MAX_SIPM_TEMPERATURE.
    double temperature();
    QString product_id();
    qint64 serial_number();
    Version firmware();
    int precision();
    // The setters throw SettingRefusedError when the reply carries another value than
    // the one written; a reply without a number is taken as done.
    void setPrecision(int precision);
    int temp_compensation();
    void setTempCompensation(bool on);
    int baseline();
    void setBaseline(int baseline);
    int zero();

    // "<Silicon Photomultiplier (SiPM) {product_id}-{serial_number} at {com_port}>";
    // queries the device.
    QString toString();
    // SiPM("port", baudrate=115200, read_timeout=5, write_timeout=5); no device access.
    QString debugString() const;

private:
    // One framed command and its reply; returns the reply's values (the words
    // after its command word).
    QStringList exchange(const QString &command, const QStringList &arguments = {},
        std::chrono::milliseconds read_timeout = {});
    Reply exchangeReply(const QString &command, const QStringList &arguments = {},
        std::chrono::milliseconds read_timeout = {});
    // The value of an identity query's reply ("device", "serial", "firmware").
    QString identityValue(const QString &command);
    // Writes the setting and checks the value the reply carries, if any.
    void writeSetting(const QString &command, int value);
    // Logs the error built from message and cause at ERROR, then throws it.
    template <typename Error>
    [[noreturn]] void raiseLogged(const QString &message, const std::exception_ptr &cause) const;
    void logError(const std::exception_ptr &error) const;
    QString connectionErrorMessage() const;

    const QString m_com_port;
    const int m_baudrate;
    const double m_read_timeout;
    const double m_write_timeout;
    std::atomic_int m_zeroing = 0;
    std::unique_ptr<SerialLink> m_link;
};
