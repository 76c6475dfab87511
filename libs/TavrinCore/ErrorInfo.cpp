/*
 * Turns a caught exception into an ErrorInfo. describe names one error by its kind and message,
 * and causeOf follows the std::nested_exception links one step at a time. appendLines adds each
 * error to the trace under its prefix, so the trace lists the outer error first and then each
 * cause in turn.
 */
#include "ErrorInfo.h"

#include "TavrinError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

struct Described
{
    QString kind;
    QString message;
};

// If demangling fails, the raw mangled name is used instead; the unique_ptr frees the buffer that
// __cxa_demangle allocates with malloc.
QString demangled(const char *mangled)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

// Rethrowing is how the exception's type is found. TavrinError is caught before std::exception
// because it derives from it, so its spelled-out kind is used instead of the demangled type name.
Described describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TavrinError &e) {
        return {QString::fromLatin1(e.kind()), e.message()};
    } catch (const std::exception &e) {
        return {demangled(typeid(e).name()), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("UnknownError"), QStringLiteral("an error of unknown type")};
    }
}

// Returns null when the error carries no nested cause, which ends the loop in fromException.
std::exception_ptr causeOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::nested_exception &nested) {
        return nested.nested_ptr();
    } catch (...) {
        return nullptr;
    }
}

// The first message line follows the kind, and later lines are indented four spaces. split always
// gives at least one element, so first() is valid even for an empty message.
void appendLines(QStringList &trace, const QString &prefix, const Described &described)
{
    const QStringList lines = described.message.split(QLatin1Char('\n'));
    trace << prefix + described.kind + QStringLiteral(": ") + lines.first() + QLatin1Char('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        trace << QStringLiteral("    ") + lines.at(i) + QLatin1Char('\n');
}

} // namespace

ErrorInfo::ErrorInfo(QString kind, QString message, QStringList trace)
    : m_kind(std::move(kind))
    , m_message(std::move(message))
    , m_trace(std::move(trace))
{
}

ErrorInfo ErrorInfo::fromException(const std::exception_ptr &error)
{
    // A null pointer gives an empty ErrorInfo with no kind, message or trace.
    if (!error)
        return {};
    const Described outer = describe(error);
    QStringList trace{QStringLiteral("Traceback (outermost error first):\n")};
    appendLines(trace, QStringLiteral("  "), outer);
    for (std::exception_ptr cause = causeOf(error); cause; cause = causeOf(cause))
        appendLines(trace, QStringLiteral("  caused by "), describe(cause));
    return {outer.kind, outer.message, trace};
}

ErrorInfo ErrorInfo::fromCurrentException()
{
    return fromException(std::current_exception());
}
