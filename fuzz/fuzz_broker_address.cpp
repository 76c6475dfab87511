// A broker address as the user types it or the settings hold it, and its password kept
// out of every text meant for people.

#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "InvalidValueError.h"
#include "outputs/BrokerAddress.h"

namespace {

std::optional<BrokerAddress> parsed(const QString &text)
{
    try {
        return BrokerAddress::parse(text);
    } catch (const InvalidValueError &) {
        return std::nullopt;
    }
}

void checkAddress(const BrokerAddress &address, const QString &text)
{
    fuzz_require(!address.host.isEmpty(), "an address has a host", text);
    fuzz_require(address.port >= 1 && address.port <= 65535, "the port is a TCP port", text);
    fuzz_require(address.password.isEmpty() || !address.user.isEmpty(),
        "a password comes with a user name", text);
    try {
        BrokerAddress::checkPrefix(address.prefix);
    } catch (const InvalidValueError &) {
        fuzz_require(false, "the prefix can start a topic", text);
    }
    address.display();
    address.hostText();
}

// The masked text still names the same broker and user, with the password masked.
void checkMasked(const BrokerAddress &address, const QString &text)
{
    if (address.password.isEmpty())
        return;
    const QString masked = BrokerAddress::maskPasswords(text);
    const auto reread = parsed(masked);
    fuzz_require(reread.has_value(), "a masked address is still an address", masked);
    fuzz_require(reread->password == QLatin1String("****"), "the password is masked", masked);
    fuzz_require(reread->host == address.host && reread->port == address.port
            && reread->user == address.user && reread->tls == address.tls,
        "masking keeps the broker and the user", masked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (fuzz_silence_messages(), true);
    Q_UNUSED(silenced);
    FuzzInput input(data, size);
    const QString text = QString::fromUtf8(input.rest());
    BrokerAddress::maskPasswords(text);
    const auto address = parsed(text);
    if (!address)
        return 0;
    checkAddress(*address, text);
    checkMasked(*address, text);
    return 0;
}
