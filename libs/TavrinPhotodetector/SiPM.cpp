#include "SiPM.h"

#include "CommandError.h"
#include "DeviceConnectionError.h"
#include "ErrorInfo.h"
#include "InvalidResponseError.h"
#include "InvalidValueError.h"
#include "SerialPortError.h"
#include "TavrinDeviceDetails.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSerialPort>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcSipm, "TavrinPhotodetector._silicon_photomultiplier")

namespace {

constexpr double kZeroReadTimeout = 30.0;

qint64 milliseconds(double seconds)
{
    return std::llround(seconds * 1000.0);
}

QString checkedPort(const QString &port)
{
    if (port.isEmpty())
        throw InvalidValueError(
            QStringLiteral("'device_details' must be string or TavrinDeviceDetails object."));
    return port;
}

QByteArray frameCommand(const QString &command, const QStringList &arguments)
{
    QString framed = u'<' + command;
    if (arguments.contains(QStringLiteral("?"))) {
        framed += u'?';
    } else {
        for (const QString &argument : arguments) {
            if (!argument.isNull())
                framed += u' ' + argument;
        }
    }
    return (framed + u'>').toUtf8();
}

// UTF-8 text with every byte that is not part of a valid sequence written as
// \xNN, so an undecodable reply can still be shown.
QString escapedText(const QByteArray &bytes)
{
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const QByteArray sequence = bytes.mid(i, length);
        if (sequence.size() == length && QUtf8StringView(sequence).isValidUtf8()) {
            text += QString::fromUtf8(sequence);
            i += length;
        } else {
            text += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return text;
}

// The reply without white space and angle brackets around it: "<read 987>\r\n"
// gives "read 987".
QString replyText(const QString &decoded)
{
    QString text = decoded.trimmed();
    while (text.startsWith(u'<'))
        text.remove(0, 1);
    while (text.endsWith(u'<'))
        text.chop(1);
    const qsizetype close = text.indexOf(u'>');
    return close < 0 ? text : text.left(close);
}

QString firstValue(const QStringList &values, const char *command)
{
    if (values.isEmpty())
        throw InvalidValueError(
            QStringLiteral("The reply to <%1> holds no value").arg(QLatin1String(command)));
    return values.first();
}

qint64 toInteger(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint64 value = form.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    if (!ok)
        throw InvalidValueError(QStringLiteral("Not an integer: '%1'").arg(text));
    return value;
}

int toInt(const QString &text)
{
    const qint64 value = toInteger(text);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw InvalidValueError(QStringLiteral("Integer out of range: '%1'").arg(text));
    return static_cast<int>(value);
}

double toReal(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    bool ok = false;
    const double value = form.match(text).hasMatch() ? text.toDouble(&ok) : 0.0;
    if (!ok)
        throw InvalidValueError(QStringLiteral("Not a real number: '%1'").arg(text));
    return value;
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'g', QLocale::FloatingPointShortest);
}

} // namespace

SiPM::SiPM(const QString &port, int baudrate, double read_timeout, double write_timeout)
    : m_com_port(checkedPort(port))
    , m_baudrate(baudrate)
    , m_read_timeout(read_timeout)
    , m_write_timeout(write_timeout)
{ }

SiPM::SiPM(const TavrinDeviceDetails &device_details, int baudrate, double read_timeout,
    double write_timeout)
    : SiPM(device_details.address(), baudrate, read_timeout, write_timeout)
{ }

SiPM::~SiPM() = default;

double SiPM::read_timeout() const
{
    return m_read_timeout;
}

bool SiPM::isConnected() const
{
    return m_connected;
}

void SiPM::connect()
{
    const std::lock_guard lock(m_mutex);
    close();
    // Created here so that the port belongs to the thread that uses it.
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(m_com_port);
    port->setBaudRate(m_baudrate);
    if (!port->open(QIODevice::ReadWrite))
        throw SerialPortError(port->errorString());
    m_connection = std::move(port);
    m_connected = true;
}

void SiPM::close()
{
    const std::lock_guard lock(m_mutex);
    m_connected = false;
    if (m_connection)
        m_connection->close();
    m_connection.reset();
}

int SiPM::read_count()
{
    return toInt(firstValue(exchange(QStringLiteral("read")), "read"));
}

double SiPM::temperature()
{
    return toReal(firstValue(exchange(QStringLiteral("temp"), { QStringLiteral("?") }), "temp?"));
}

QString SiPM::product_id()
{
    return firstValue(exchange(QStringLiteral("device"), { QStringLiteral("?") }), "device?");
}

qint64 SiPM::serial_number()
{
    return toInteger(
        firstValue(exchange(QStringLiteral("serial"), { QStringLiteral("?") }), "serial?"));
}

Version SiPM::firmware()
{
    return Version::parse(
        firstValue(exchange(QStringLiteral("firmware"), { QStringLiteral("?") }), "firmware?"));
}

int SiPM::precision()
{
    return toInt(
        firstValue(exchange(QStringLiteral("precision"), { QStringLiteral("?") }), "precision?"));
}

void SiPM::setPrecision(int precision)
{
    exchange(QStringLiteral("precision"), { QString::number(precision) });
}

int SiPM::temp_compensation()
{
    return toInt(firstValue(exchange(QStringLiteral("tcomp"), { QStringLiteral("?") }), "tcomp?"));
}

void SiPM::setTempCompensation(bool on)
{
    exchange(QStringLiteral("tcomp"), { QString::number(on ? 1 : 0) });
}

int SiPM::baseline()
{
    return toInt(
        firstValue(exchange(QStringLiteral("baseline"), { QStringLiteral("?") }), "baseline?"));
}

void SiPM::setBaseline(int baseline)
{
    exchange(QStringLiteral("baseline"), { QString::number(baseline) });
}

int SiPM::zero()
{
    // Held across the whole zeroing, so no other exchange runs with the long time-out.
    const std::lock_guard lock(m_mutex);
    const double previous = m_read_timeout;
    m_read_timeout = kZeroReadTimeout;
    QStringList values;
    try {
        values = exchange(QStringLiteral("zero"));
    } catch (...) {
        m_read_timeout = previous;
        throw;
    }
    m_read_timeout = previous;
    return toInt(firstValue(values, "zero"));
}

QString SiPM::toString()
{
    const std::lock_guard lock(m_mutex);
    const QString product = product_id();
    const qint64 serial = serial_number();
    return QStringLiteral("<Silicon Photomultiplier (SiPM) %1-%2 at %3>")
        .arg(product, QString::number(serial), m_com_port);
}

QString SiPM::debugString() const
{
    return QStringLiteral("SiPM(\"%1\", baudrate=%2, read_timeout=%3, write_timeout=%4)")
        .arg(m_com_port, QString::number(m_baudrate), secondsText(m_read_timeout),
            secondsText(m_write_timeout));
}

QStringList SiPM::exchange(const QString &command, const QStringList &arguments)
{
    const std::lock_guard lock(m_mutex);
    const QByteArray framed = frameCommand(command, arguments);
    if (m_connection)
        return exchangeOn(*m_connection, framed);

    try {
        connect();
    } catch (const SerialPortError &) {
        raiseLogged<DeviceConnectionError>(connectionErrorMessage(), std::current_exception());
    }
    try {
        QStringList values = exchangeOn(*m_connection, framed);
        close();
        return values;
    } catch (...) {
        logError(std::current_exception());
        close();
        throw;
    }
}

QStringList SiPM::exchangeOn(QSerialPort &port, const QByteArray &framed)
{
    const QString command = QString::fromUtf8(framed);
    QByteArray bytes;
    try {
        // A reply that arrived after an earlier exchange gave up waiting must not be
        // taken for the reply to this command.
        port.clear(QSerialPort::Input);
        writeCommand(port, framed);
        bytes = readReplyLine(port);
    } catch (const SerialPortError &) {
        raiseLogged<DeviceConnectionError>(connectionErrorMessage(), std::current_exception());
    }

    const auto responseError = [&command](const QString &response) {
        return QStringLiteral("Response error: command = %1; response = %2").arg(command, response);
    };
    if (!QUtf8StringView(bytes).isValidUtf8()) {
        const QString escaped = escapedText(bytes);
        raiseLogged<InvalidResponseError>(responseError(replyText(escaped)),
            std::make_exception_ptr(InvalidValueError(
                QStringLiteral("The reply is not UTF-8 text: %1").arg(escaped.trimmed()))));
    }

    const QString text = replyText(QString::fromUtf8(bytes));
    static const QRegularExpression blanks(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        raiseLogged<InvalidResponseError>(responseError(text),
            std::make_exception_ptr(InvalidValueError(bytes.isEmpty()
                    ? QStringLiteral("No reply before the read time-out")
                    : QStringLiteral("The reply holds no command word"))));
    }
    if (text.toLower().contains(QLatin1String("invalid command"))) {
        raiseLogged<CommandError>(QStringLiteral("Invalid command: command = %1").arg(command),
            std::make_exception_ptr(
                InvalidValueError(QStringLiteral("The device replied: %1").arg(text))));
    }
    words.removeFirst();
    return words;
}

void SiPM::writeCommand(QSerialPort &port, const QByteArray &framed) const
{
    port.clearError();
    if (port.write(framed) != framed.size())
        throw SerialPortError(port.errorString());
    const QDeadlineTimer deadline(milliseconds(m_write_timeout));
    while (port.bytesToWrite() > 0) {
        port.clearError();
        if (port.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            continue;
        if (port.error() == QSerialPort::TimeoutError || deadline.hasExpired())
            throw SerialPortError(QStringLiteral("Write timed out"));
        throw SerialPortError(port.errorString());
    }
}

QByteArray SiPM::readReplyLine(QSerialPort &port) const
{
    // The time-out covers the whole line, however many pieces it arrives in.
    const QDeadlineTimer deadline(milliseconds(m_read_timeout));
    while (!port.canReadLine() && !deadline.hasExpired()) {
        port.clearError();
        if (port.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            continue;
        if (port.error() != QSerialPort::TimeoutError)
            throw SerialPortError(port.errorString());
    }
    return port.canReadLine() ? port.readLine() : port.readAll();
}

template <typename Error>
void SiPM::raiseLogged(const QString &message, const std::exception_ptr &cause) const
{
    try {
        try {
            std::rethrow_exception(cause);
        } catch (...) {
            std::throw_with_nested(Error(message));
        }
    } catch (...) {
        logError(std::current_exception());
        throw;
    }
}

void SiPM::logError(const std::exception_ptr &error) const
{
    qCCritical(lcSipm).noquote() << ErrorInfo::fromException(error).text();
}

QString SiPM::connectionErrorMessage() const
{
    return QStringLiteral("Error communicating with silicon photomultiplier at %1").arg(m_com_port);
}
