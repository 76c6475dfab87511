/*
 * Drives one photodetector over a serial link. Every command goes through exchangeReply, which
 * frames the command and its arguments and sends it with write and read time-outs given in
 * seconds. parse_reply then checks the reply line, and exchange returns the reply's words after
 * the first. Readings are range-checked, identity replies are read by parse_response as the device
 * search reads them, and each written setting is compared with the value the detector answers.
 * Serial failures become a logged DeviceConnectionError that holds the original error nested.
 */
#include "SiPM.h"

#include "DeviceConnectionError.h"
#include "ErrorInfo.h"
#include "InvalidValueError.h"
#include "PortOpenError.h"
#include "SerialLink.h"
#include "SerialProtocol.h"
#include "SettingRefusedError.h"
#include "TavrinDeviceDetails.h"
#include "find_devices.h"

#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcSipm, "TavrinPhotodetector._silicon_photomultiplier")

namespace {

// In seconds: the wait zero() allows for its reply, and what read_timeout() reports meanwhile.
constexpr double kZeroReadTimeout = 30.0;

std::chrono::milliseconds milliseconds(double seconds)
{
    // Rounded to the nearest millisecond: 2.5 s gives 2500 ms and 0.0015 s gives 2 ms.
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

QString checkedPort(const QString &port)
{
    // No link is made for an empty port name.
    if (port.isEmpty())
        throw InvalidValueError(
            QStringLiteral("'device_details' must be string or TavrinDeviceDetails object."));
    return port;
}

QString firstValue(const QStringList &values, const char *command)
{
    if (values.isEmpty())
        throw InvalidValueError(
            QStringLiteral("The reply to <%1> holds no value").arg(QLatin1String(command)));
    return values.first();
}

int toInt(const QString &text)
{
    // reply_integer gives 64 bits, and a value outside int is refused rather than cut short.
    const qint64 value = reply_integer(text);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw InvalidValueError(QStringLiteral("Integer out of range: '%1'").arg(text));
    return static_cast<int>(value);
}

// How a setting's value reads in a message: temperature compensation as on or off.
QString settingValueText(const QString &command, qint64 value)
{
    if (command == QLatin1String("tcomp"))
        return value != 0 ? QStringLiteral("on") : QStringLiteral("off");
    return QString::number(value);
}

QString settingName(const QString &command)
{
    if (command == QLatin1String("tcomp"))
        return QStringLiteral("temperature compensation");
    return command;
}

// Temperature compensation is on for any value but 0, as its query reads it.
bool sameSetting(const QString &command, qint64 written, qint64 answered)
{
    if (command == QLatin1String("tcomp"))
        return (written != 0) == (answered != 0);
    return written == answered;
}

QString secondsText(double seconds)
{
    // The shortest text that reads back as the same number: 0.5 gives "0.5" and 2 gives "2".
    return QString::number(seconds, 'g', QLocale::FloatingPointShortest);
}

} // namespace

SiPM::SiPM(const QString &port, int baudrate, double read_timeout, double write_timeout)
    : m_com_port(checkedPort(port))
    , m_baudrate(baudrate)
    , m_read_timeout(read_timeout)
    , m_write_timeout(write_timeout)
    , m_link(std::make_unique<SerialLink>(m_com_port, m_baudrate))
{ }

SiPM::SiPM(const TavrinDeviceDetails &device_details, int baudrate, double read_timeout,
    double write_timeout)
    : SiPM(device_details.address(), baudrate, read_timeout, write_timeout)
{ }

SiPM::~SiPM() = default;

double SiPM::read_timeout() const
{
    // While any zero() call is under way, the zeroing wait is reported instead of the configured
    // one.
    return m_zeroing > 0 ? kZeroReadTimeout : m_read_timeout;
}

bool SiPM::isConnected() const
{
    return m_link->isOpen();
}

quint64 SiPM::stray_lines() const
{
    return m_link->strayLines();
}

void SiPM::connect()
{
    m_link->open();
}

void SiPM::close()
{
    m_link->close();
}

int SiPM::read_count()
{
    const QString text = firstValue(exchange(QStringLiteral("read")), "read");
    const qint64 count = reply_integer(text);
    // Negative counts are accepted down to -MAX_SIPM_COUNT.
    if (count < -MAX_SIPM_COUNT || count > MAX_SIPM_COUNT)
        throw InvalidValueError(QStringLiteral("A count beyond the detector's range of %1: '%2'")
                                    .arg(MAX_SIPM_COUNT)
                                    .arg(text));
    return static_cast<int>(count);
}

double SiPM::temperature()
{
    const QString text
        = firstValue(exchange(QStringLiteral("temp"), { QStringLiteral("?") }), "temp?");
    const double temperature = reply_real(text);
    // Written as a negation so that a NaN temperature, which fails every comparison, is refused
    // too.
    if (!(temperature >= MIN_SIPM_TEMPERATURE && temperature <= MAX_SIPM_TEMPERATURE))
        throw InvalidValueError(
            QStringLiteral("A temperature beyond what the detector reports (%1 to %2 °C): '%3'")
                .arg(MIN_SIPM_TEMPERATURE)
                .arg(MAX_SIPM_TEMPERATURE)
                .arg(text));
    return temperature;
}

QString SiPM::product_id()
{
    return identityValue(QStringLiteral("device"));
}

qint64 SiPM::serial_number()
{
    return reply_integer(identityValue(QStringLiteral("serial")));
}

Version SiPM::firmware()
{
    return Version::parse(identityValue(QStringLiteral("firmware")));
}

int SiPM::precision()
{
    return toInt(
        firstValue(exchange(QStringLiteral("precision"), { QStringLiteral("?") }), "precision?"));
}

void SiPM::setPrecision(int precision)
{
    writeSetting(QStringLiteral("precision"), precision);
}

int SiPM::temp_compensation()
{
    return toInt(firstValue(exchange(QStringLiteral("tcomp"), { QStringLiteral("?") }), "tcomp?"));
}

void SiPM::setTempCompensation(bool on)
{
    writeSetting(QStringLiteral("tcomp"), on ? 1 : 0);
}

int SiPM::baseline()
{
    return toInt(
        firstValue(exchange(QStringLiteral("baseline"), { QStringLiteral("?") }), "baseline?"));
}

void SiPM::setBaseline(int baseline)
{
    writeSetting(QStringLiteral("baseline"), baseline);
}

// m_zeroing counts the calls in progress rather than acting as a flag, so one call ending leaves
// the others still counted. It is lowered on both the throwing and the normal path.
int SiPM::zero()
{
    // The long wait belongs to this one exchange; commands of other threads keep
    // their own time-out.
    ++m_zeroing;
    QStringList values;
    try {
        values = exchange(QStringLiteral("zero"), {}, milliseconds(kZeroReadTimeout));
    } catch (...) {
        --m_zeroing;
        throw;
    }
    --m_zeroing;
    // The count is lowered before the reply is read, so a reply that does not parse leaves it
    // balanced too.
    return toInt(firstValue(values, "zero"));
}

// Example: setBaseline(40) answered with 38 throws SettingRefusedError "...did not take the
// baseline 40: it answered 38" with actual 38. A reply without a value, or with a non-integer
// value, counts as acceptance.
void SiPM::writeSetting(const QString &command, int value)
{
    const QStringList values = exchange(command, { QString::number(value) });
    if (values.isEmpty())
        return;
    qint64 answered = 0;
    try {
        answered = reply_integer(values.first());
    } catch (const InvalidValueError &) {
        return;
    }
    if (sameSetting(command, value, answered))
        return;
    // actual is clamped to int: an answer of 3000000000 is stored as the largest int, while the
    // message shows the full answer.
    const SettingRefusedError refusal(
        QStringLiteral("The photodetector at %1 did not take the %2 %3: it answered %4")
            .arg(m_com_port, settingName(command), settingValueText(command, value),
                settingValueText(command, answered)),
        command,
        static_cast<int>(std::clamp<qint64>(
            answered, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    // Logged here because the refusal is thrown bare, not through raiseLogged.
    logError(std::make_exception_ptr(refusal));
    throw refusal;
}

QString SiPM::toString()
{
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

// Read as the device search reads it, so that a detector is known by the same name
// whichever of the two asked it.
QString SiPM::identityValue(const QString &command)
{
    // Uses the reply's full text rather than its split words.
    return parse_response(exchangeReply(command, { QStringLiteral("?") }).text);
}

QStringList SiPM::exchange(
    const QString &command, const QStringList &arguments, std::chrono::milliseconds read_timeout)
{
    // The first word is dropped as the command word; the rest are the values.
    QStringList words = exchangeReply(command, arguments, read_timeout).words;
    words.removeFirst();
    return words;
}

Reply SiPM::exchangeReply(
    const QString &command, const QStringList &arguments, std::chrono::milliseconds read_timeout)
{
    const QByteArray framed = frame_command(command, arguments);
    // Marks an exchange made while the link was closed.
    const bool scoped = !m_link->isOpen();
    // A read_timeout of zero or less means the configured read time-out; zero() passes its own.
    const ExchangeTimeouts timeouts { milliseconds(m_write_timeout),
        read_timeout.count() > 0 ? read_timeout : milliseconds(m_read_timeout) };
    ReplyLine line;
    try {
        // A PortOpenError is wrapped and logged once, while other serial errors are logged a
        // second time when scoped is set.
        line = m_link->exchange(framed, timeouts);
    } catch (const PortOpenError &) {
        raiseLogged<DeviceConnectionError>(connectionErrorMessage(), std::current_exception());
    } catch (const SerialPortError &) {
        try {
            raiseLogged<DeviceConnectionError>(connectionErrorMessage(), std::current_exception());
        } catch (...) {
            // Logged once more as it leaves the exchange's own opening of the port.
            if (scoped)
                logError(std::current_exception());
            throw;
        }
    }
    try {
        // Parse errors are not wrapped. They are logged, twice when scoped, and rethrown as they
        // are.
        return parse_reply(line, framed);
    } catch (...) {
        logError(std::current_exception());
        if (scoped)
            logError(std::current_exception());
        throw;
    }
}

// Makes cause the current exception so that throw_with_nested can put it inside Error(message).
// The outer handler logs that wrapped error and lets it go on, so this never returns normally.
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
