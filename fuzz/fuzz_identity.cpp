// The device search's three questions and the replies it reads as a detector's
// identity: product id, serial number and firmware version.

#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "InvalidValueError.h"
#include "SerialProtocol.h"
#include "TavrinDeviceDetails.h"
#include "Version.h"
#include "find_devices.h"

namespace {

// What the search takes from one reply line, or nothing when it refuses the line.
std::optional<QString> searchValue(const QByteArray &bytes, const QString &command)
{
    // The search asks each question as the command framed with the single argument '?', and its
    // reply is judged against that frame.
    const QByteArray framed = frame_command(command, { QStringLiteral("?") });
    try {
        // Either parser may refuse the line by throwing InvalidValueError, which the catch below
        // turns into no value.
        parse_reply({ bytes, ReplyLine::Status::Complete }, framed);
        const QString value = parse_response(bytes);
        fuzz_require(!value.isEmpty() && value == value.trimmed(),
            "a value is what follows the reply's first word, without blanks around it", value);
        fuzz_require(!value.contains(QLatin1String("invalid")),
            "a value that calls the command invalid is refused", value);
        // The same reply read as raw bytes and as decoded UTF-8 text must give one value.
        fuzz_require(parse_response(QString::fromUtf8(bytes)) == value,
            "bytes and their text give one value", value);
        return value;
    } catch (const InvalidValueError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (fuzz_silence_messages(), true);
    Q_UNUSED(silenced);
    FuzzInput input(data, size);
    // Each reply is one LF-separated part of the input, completed with CR LF. A part missing from
    // a short input is empty, so it arrives as a bare line end.
    const QByteArray deviceLine = input.until('\n') + "\r\n";
    const QByteArray serialLine = input.until('\n') + "\r\n";
    const QByteArray firmwareLine = input.until('\n') + "\r\n";

    const auto product = searchValue(deviceLine, QStringLiteral("device"));
    const auto serial = searchValue(serialLine, QStringLiteral("serial"));
    const auto firmware = searchValue(firmwareLine, QStringLiteral("firmware"));
    // Only when all three replies are accepted does the input go on to build the details.
    if (!product || !serial || !firmware)
        return 0;
    // The serial number must also read as an integer and the firmware as a version; if either is
    // refused, the run ends without checking the details.
    try {
        const TavrinDeviceDetails details(QStringLiteral("/dev/ttyACM0"), *product,
            reply_integer(*serial), Version::parse(*firmware));
        fuzz_require(details.product_id() == *product, "the product id is kept as read");
        fuzz_require(details.asDict().size() == 8, "the details list every field");
    } catch (const InvalidValueError &) { }
    return 0;
}
