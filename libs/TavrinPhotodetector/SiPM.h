#pragma once

#include "Version.h"

#include <QString>

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

class QSerialPort;
class TavrinDeviceDetails;

// The largest count the detector reports (24 bits).
inline constexpr int MAX_SIPM_COUNT = 0xFFFFFF;

// Driver of the silicon photomultiplier photodetector on a serial port.
//
// Connected mode: connect() opens the port and holds it until close().
// Not connected: every operation opens the port, exchanges one command and one
// reply line, and closes it again.
//
// One exchange at a time: every exchange (and zero() with its time-out change as a
// whole) runs under the driver's own mutex, so two threads can never interleave
// bytes on the port.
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
    double read_timeout() const;
    double write_timeout() const { return m_write_timeout; }
    int max_count() const { return MAX_SIPM_COUNT; }
    bool isConnected() const;

    void connect(); // SerialPortError on failure
    void close();

    int read_count();
    double temperature();
    QString product_id();
    qint64 serial_number();
    Version firmware();
    int precision();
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
    QStringList exchange(const QString &command, const QStringList &arguments = {});
    QStringList exchangeOn(QSerialPort &port, const QByteArray &framed);
    void writeCommand(QSerialPort &port, const QByteArray &framed) const;
    QByteArray readReplyLine(QSerialPort &port) const;
    // Logs the error built from message and cause at ERROR, then throws it.
    template <typename Error>
    [[noreturn]] void raiseLogged(const QString &message, const std::exception_ptr &cause) const;
    void logError(const std::exception_ptr &error) const;
    QString connectionErrorMessage() const;

    QString m_com_port;
    int m_baudrate;
    // Read without the lock, so that a caller is never held up by a running zero().
    std::atomic<double> m_read_timeout;
    double m_write_timeout;
    std::unique_ptr<QSerialPort> m_connection;
    std::atomic_bool m_connected = false;
    mutable std::recursive_mutex m_mutex;
};
