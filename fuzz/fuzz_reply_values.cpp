// A reply line as the driver reads it: its command word, its values as integers, real
// numbers and versions.

#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "InvalidValueError.h"
#include "SerialProtocol.h"
#include "Version.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {

// All six statuses, so that parse_reply is offered the same bytes under each status.
constexpr std::array statuses { ReplyLine::Status::Complete, ReplyLine::Status::WithoutLineEnd,
    ReplyLine::Status::NoReply, ReplyLine::Status::CutShort, ReplyLine::Status::OtherCommand,
    ReplyLine::Status::TooLong };

QByteArray framedCommand(quint8 choice)
{
    static const QStringList names { QStringLiteral("read"), QStringLiteral("temp"),
        QStringLiteral("device"), QStringLiteral("serial"), QStringLiteral("firmware"),
        QStringLiteral("precision"), QStringLiteral("tcomp"), QStringLiteral("baseline"),
        QStringLiteral("zero") };
    // choice modulo 9 picks a name, and bit 0x80 adds the '?' argument. So 0x83 (131) gives
    // "precision" as a question, while 3 gives "serial" without one.
    const QString name = names.at(choice % names.size());
    return frame_command(
        name, choice & 0x80 ? QStringList { QStringLiteral("?") } : QStringList {});
}

void checkInteger(const QString &word)
{
    // The form allows blanks around the digits and an optional sign; anything reply_integer
    // accepts must fit it.
    static const QRegularExpression form(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    try {
        const qint64 value = reply_integer(word);
        fuzz_require(form.match(word).hasMatch(), "an integer is decimal digits", word);
        // The decimal text of the accepted value must parse back to the same value.
        fuzz_require(reply_integer(QString::number(value)) == value,
            "an integer reads back from its own text", word);
    } catch (const InvalidValueError &) { }
}

void checkReal(const QString &word)
{
    try {
        const double value = reply_real(word);
        fuzz_require(std::isfinite(value), "a real number is finite", word);
        // Seventeen significant digits are enough to write any finite double so that it reads back
        // exactly.
        fuzz_require(reply_real(QString::number(value, 'g', 17)) == value,
            "a real number reads back from its own text", word);
    } catch (const InvalidValueError &) { }
}

void checkVersion(const QString &word)
{
    try {
        const Version version = Version::parse(word);
        // A version need not keep its text; it only has to read back equal from toString().
        fuzz_require(Version::parse(version.toString()) == version,
            "a version reads back from its normalised text", word);
    } catch (const InvalidValueError &) { }
}

void checkReply(const ReplyLine &line, const QByteArray &framed)
{
    // Parsing is tried under every status, so reaching the check after a successful parse shows
    // the status was one of these two.
    const bool usable = line.status == ReplyLine::Status::Complete
        || line.status == ReplyLine::Status::WithoutLineEnd;
    Reply reply;
    try {
        reply = parse_reply(line, framed);
    } catch (const InvalidValueError &) {
        return;
    }
    fuzz_require(usable, "only a reply of the command's own is read");
    fuzz_require(!reply.words.isEmpty(), "a reply read holds its command word", reply.text);
    fuzz_require(
        !reply.text.contains(QLatin1Char('>')), "a reply's text ends before its '>'", reply.text);
    for (const QString &word : std::as_const(reply.words)) {
        // Each word is also put through all three value readers, as a reply's word may be any of
        // them.
        fuzz_require(!word.isEmpty() && word.trimmed() == word, "words hold no white space", word);
        checkInteger(word);
        checkReal(word);
        checkVersion(word);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (fuzz_silence_messages(), true);
    Q_UNUSED(silenced);
    FuzzInput input(data, size);
    // One byte picks the status and the next picks the command; the rest of the input is the
    // reply's bytes.
    const ReplyLine::Status status = statuses.at(input.byte() % statuses.size());
    const QByteArray framed = framedCommand(input.byte());
    const QByteArray bytes = input.rest();
    checkReply({ bytes, status }, framed);
    // These calls run on any bytes only to reach their code; their results are not checked.
    names_another_command(bytes, expected_reply_word(framed));
    expected_reply_word(bytes);
    // The whole text as one value, as a reply's value may be anything.
    const QString text = QString::fromUtf8(bytes);
    checkInteger(text);
    checkReal(text);
    checkVersion(text);
    return 0;
}
