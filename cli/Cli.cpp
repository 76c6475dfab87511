/*
 * Runs the command-line tool. It parses the arguments and prints any text the parse produced
 * without logging it. Otherwise it claims and opens a log file, dispatches the command and maps
 * the outcome to an exit status. Usage errors print a hint that points at the matching --help. Any
 * other exception is logged with its trace and cut down to one line. Reading from several
 * detectors goes through a single ReadCommand over all their ports, while the other device
 * commands choose one port and build a SiPM on it.
 */
#include "Cli.h"

#include "CommandLine.h"
#include "DeviceCommands.h"
#include "DeviceConnectionError.h"
#include "FileAccessError.h"
#include "Log.h"
#include "LogFileClaim.h"
#include "PortChoice.h"
#include "ReadCommand.h"
#include "SiPM.h"
#include "StandardOutput.h"
#include "StatsCommand.h"
#include "UsageError.h"
#include "find_devices.h"
#include "outputs/BrokerAddress.h"
#include "usb_ids.h"
#include "util/Defaults.h"
#include "util/LoggingFunctions.h"
#include "util/PortSource.h"

#include <QDir>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcCli, "cli")

using Command = Invocation::Command;

int usageFailure(const UsageError &error)
{
    StandardOutput::printError(error.message());
    // With no command named, the hint points to the tool's general help instead of one command's.
    const QString help = error.command().isEmpty()
        ? QStringLiteral("velmora-cli --help")
        : QStringLiteral("velmora-cli %1 --help").arg(error.command());
    StandardOutput::printError(QStringLiteral("Try '%1'.").arg(help));
    return Cli::USAGE;
}

struct Cause
{
    QString kind;
    QString message;
};

// The causes the error's trace names, outermost first.
QList<Cause> causesOf(const ErrorInfo &error)
{
    static const QString prefix = QStringLiteral("  caused by ");
    QList<Cause> causes;
    // Only trace lines with the two-space "caused by " prefix count; all other lines of the trace
    // are skipped.
    for (const QString &line : error.trace()) {
        if (!line.startsWith(prefix))
            continue;
        const QString text = line.mid(prefix.size()).trimmed();
        const qsizetype colon = text.indexOf(QStringLiteral(": "));
        // The text is split at its first ": ", so "  caused by IoError: disk full" gives kind
        // IoError and message "disk full"; with no colon, left(-1) keeps the whole text as the
        // kind and the message is left empty.
        causes.append({ text.left(colon), colon < 0 ? QString() : text.mid(colon + 2) });
    }
    return causes;
}

// The error's own message, with the innermost cause's when that says more.
QString oneLine(const ErrorInfo &error, const QString &port)
{
    const QList<Cause> causes = causesOf(error);
    // A reply timeout anywhere in the chain replaces the whole message with one that names the
    // port.
    const bool silent = std::any_of(causes.cbegin(), causes.cend(),
        [](const Cause &cause) { return cause.kind == QLatin1String("ReplyTimeoutError"); });
    if (silent)
        return QStringLiteral("The photodetector at %1 gave no reply in time.").arg(port);
    // The innermost cause is added only when the error's message does not already contain it; a
    // cause with an empty message is always contained, so it is never added.
    if (causes.isEmpty() || error.message().contains(causes.last().message))
        return error.message();
    return error.message() + QStringLiteral(": ") + causes.last().message;
}

// With several detectors, `label` says which one failed.
int failure(const ErrorInfo &error, const QString &port = {}, const QString &label = {})
{
    // The full trace goes to the log, while standard error gets only the single line.
    log_traceback(lcCli(), error);
    const QString line = oneLine(error, port);
    StandardOutput::printError(label.isEmpty() ? line : label + QStringLiteral(": ") + line);
    return Cli::FAILURE;
}

int printText(const QString &text)
{
    // Printing can throw FileAccessError, for example when standard output cannot be written; that
    // is reported and turned into a failure status.
    try {
        StandardOutput::printLine(text.trimmed());
    } catch (const FileAccessError &error) {
        StandardOutput::printError(error.message());
        return Cli::FAILURE;
    }
    return Cli::SUCCESS;
}

void openLog(const LogFileClaim &claim, bool debug)
{
    const QString path = claim.path().isEmpty() ? Cli::logPath() : claim.path();
    // An empty claim path means the log file could not be claimed, so the warning names the
    // default path; either way the run goes on without a log file.
    if (claim.path().isEmpty() || !Log::open(path, debug))
        StandardOutput::printError(
            QStringLiteral("Cannot create the log file %1; going on without it.")
                .arg(QDir::toNativeSeparators(path)));
}

// Where a detector that went away is searched for: the port given, or every port the
// search looks at.
PortLister reconnectPorts(const Invocation &invocation, const PortSource &ports)
{
    if (!invocation.port)
        return ports.lister();
    // With a port given, the lister yields only that port, tagged with the photodetector's vendor
    // and product IDs, so reconnection looks nowhere else.
    return [port = *invocation.port] {
        return QList<SerialPortEntry> { { port, TAVRIN_VID, PHOTODETECTOR_PID } };
    };
}

ReadCommand::Result runOnDevice(
    const Invocation &invocation, const QString &port, const PortSource &ports)
{
    log_message(lcCli(), QStringLiteral("Using the photodetector at %1").arg(port));
    const auto detector = std::make_shared<SiPM>(port);
    switch (invocation.command) {
    case Command::Read:
        // Only Read can return failures or a signal; the other commands return an empty result,
        // which means success unless they threw.
        return ReadCommand(detector, invocation, reconnectPorts(invocation, ports)).exec();
    case Command::Get:
        print_setting(*detector, invocation.setting);
        break;
    case Command::Set:
        write_setting(*detector, invocation.setting, invocation.value);
        break;
    case Command::Zero:
        zero_detector(*detector);
        break;
    // List and Stats are handled in execute before this function is reached, so nothing is done
    // for them here.
    case Command::List:
    case Command::Stats:
        break;
    }
    return {};
}

// Any detector that failed makes the whole command fail, whatever the others did.
int statusOf(const ReadCommand::Result &result)
{
    // Each failure is reported with its own port and label before the status is chosen.
    for (const ReadCommand::Failure &failed : result.failures)
        failure(failed.error, failed.port, failed.label);
    // Failures take priority; otherwise a caught signal gives INTERRUPTED plus the signal number.
    const int status = !result.failures.empty() ? Cli::FAILURE
        : result.signal                         ? Cli::INTERRUPTED + *result.signal
                                                : Cli::SUCCESS;
    // Lines the command could not write are reported whatever the status, after any failures.
    for (const QString &line : result.unwritten)
        StandardOutput::printError(line);
    return status;
}

QStringList portsToRead(const Invocation &invocation, const PortSource &ports)
{
    // Without --all, the named ports are used as they stand, with no check that a detector is on
    // each.
    if (!invocation.all)
        return invocation.ports;
    const QStringList found = find_sipms(ports.lister()).keys();
    if (found.isEmpty())
        throw DeviceConnectionError(QStringLiteral("No photodetector found; connect one, or name "
                                                   "the ports with --port."));
    return found;
}

int execute(const Invocation &invocation)
{
    // Declared outside the try block so the catch can name the chosen port; it stays empty if the
    // throw comes before choose_port returns.
    QString port;
    try {
        // Stats runs before any PortSource is built, so it needs no ports.
        if (invocation.command == Command::Stats)
            return StatsCommand(invocation).exec();
        const PortSource ports(invocation.simulate);
        if (invocation.command == Command::List) {
            list_devices(ports.lister(), invocation.json);
            return Cli::SUCCESS;
        }
        if (invocation.command == Command::Read && invocation.severalDetectors())
            return statusOf(
                ReadCommand(portsToRead(invocation, ports), invocation, ports.lister()).exec());
        port = choose_port(invocation.port, ports.lister());
        return statusOf(runOnDevice(invocation, port, ports));
    } catch (const UsageError &error) {
        log_message(lcCli(), error.message());
        return usageFailure(error);
    } catch (...) {
        // Any other exception, whatever its type, becomes a logged failure with a one-line
        // message.
        return failure(ErrorInfo::fromCurrentException(), port);
    }
}

} // namespace

QString Cli::logPath()
{
    return QDir(QDir::tempPath()).filePath(Defaults::SOFTWARE_NAME + QStringLiteral(" CLI.log"));
}

int Cli::run(const QStringList &arguments)
{
    Invocation invocation;
    try {
        invocation = CommandLine::parse(arguments);
    } catch (const UsageError &error) {
        return usageFailure(error);
    }
    // Text output returns before a log is claimed, so such runs leave no log.
    if (invocation.text)
        return printText(*invocation.text);
    // Tools run side by side, one per detector: none replaces another's log.
    const LogFileClaim claim(logPath());
    openLog(claim, invocation.debug);
    // The program name is dropped and passwords are masked before the command line is logged.
    log_message(lcCli(),
        QStringLiteral("Running: %1")
            .arg(BrokerAddress::maskPasswords(arguments.mid(1).join(QLatin1Char(' ')))));
    const int status = execute(invocation);
    log_message(lcCli(), QStringLiteral("Exit status %1").arg(status));
    // The log is closed only after the exit status has been written to it.
    Log::close();
    return status;
}
