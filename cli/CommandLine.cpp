/*
 * Parses the tool's command line in two passes: one QCommandLineParser takes the global options
 * and the command's name, and because everything after the name stays positional, a second parser
 * built from that command's table entry parses the rest with the command's own options. The
 * command table drives both the tool's help, which lists each summary, and each command's help and
 * usage line. The read* helpers each check one group of options and fill the one Invocation,
 * throwing UsageError with the command's name at the first bad value. Flags such as --simulate and
 * --debug from both passes are combined, so they count on either side of the command.
 */
#include "CommandLine.h"

#include "DataFormats.h"
#include "InvalidValueError.h"
#include "ProgramVersion.h"
#include "UsageError.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using Command = Invocation::Command;
using Setting = Invocation::Setting;

// The name used in usage lines and the version text, and passed as the program word that the
// second parse expects first.
const QString PROGRAM = QStringLiteral("velmora-cli");

const QString SIMULATE = QStringLiteral("simulate");
const QString DEBUG = QStringLiteral("debug");
const QString HELP = QStringLiteral("help");
const QString VERSION = QStringLiteral("version");
const QString JSON = QStringLiteral("json");
const QString PORT = QStringLiteral("port");
const QString COUNT = QStringLiteral("count");
const QString DURATION = QStringLiteral("duration");
const QString OUTPUT = QStringLiteral("output");
const QString OVERWRITE = QStringLiteral("overwrite");
const QString FORMAT = QStringLiteral("format");
const QString PUBLISH = QStringLiteral("publish");
const QString QOS = QStringLiteral("qos");
const QString CA_FILE = QStringLiteral("cafile");
const QString PASSWORD_FILE = QStringLiteral("password-file");
const QString RECONNECT = QStringLiteral("reconnect");
const QString MARKERS_FROM_STDIN = QStringLiteral("markers-from-stdin");
const QString FROM = QStringLiteral("from");
const QString TO = QStringLiteral("to");
const QString ADEV = QStringLiteral("adev");
const QString ALL = QStringLiteral("all");
// With several detectors, --output must contain this text.
const QString DETECTOR_PLACEHOLDER = QStringLiteral("{detector}");

// A duration's timer counts milliseconds in an int.
constexpr double MAX_DURATION_S = std::numeric_limits<int>::max() / 1000.0;

// One row of the command table: name is matched exactly against the word after the global options,
// summary goes into the tool's command list, and description heads the command's own help.
struct CommandEntry
{
    Command command;
    QString name;
    // The command's form after the program's name.
    QString usage;
    QString summary;
    QString description;
};

// Built once on first use and kept for the program's life, so findCommand can hand out pointers
// into it; the order here is the order of the tool's help listing.
const QList<CommandEntry> &commandEntries()
{
    static const QList<CommandEntry> entries {
        { Command::List, QStringLiteral("list"), QStringLiteral("list [options]"),
            QStringLiteral("List the photodetectors found."),
            QStringLiteral("Searches for photodetectors and prints one line for each: port,\n"
                           "product id, serial number and firmware, separated by tabs.") },
        { Command::Read, QStringLiteral("read"), QStringLiteral("read [options]"),
            QStringLiteral("Measure: one row per reading."),
            QStringLiteral(
                "Reads count and temperature from the photodetector until --count readings,\n"
                "--duration seconds, or Ctrl-C. Each reading is one row: local time,\n"
                "seconds since the start, raw count, count, temperature and an event\n"
                "column, empty for readings. Without --output the rows go to standard\n"
                "output as CSV with a header, or as one JSON object per line with\n"
                "--format jsonl. --publish sends every reading to an MQTT broker as\n"
                "well; a password not in the address is read from --password-file or\n"
                "the variable VELMORA_MQTT_PASSWORD. With --reconnect, a detector that\n"
                "goes away is waited for (by product id and serial number, on any port\n"
                "unless --port names one) and the reading goes on when it is back. While\n"
                "standard error is a terminal, a line there shows the progress.\n\n"
                "Several detectors are read side by side with --port given once for each,\n"
                "or with --all for every one found. Each has a file of its own: --output\n"
                "must then hold {detector}, which becomes its product id and serial\n"
                "number (run-{detector}.csv). Standard output then takes --format jsonl,\n"
                "each line with a \"detector\" field. A detector that fails ends only its\n"
                "own rows; the exit status is 1 when any failed.") },
        { Command::Get, QStringLiteral("get"), QStringLiteral("get [options] <setting>"),
            QStringLiteral("Print a setting or a reading of the photodetector."),
            QStringLiteral("Prints one value of the photodetector: baseline, tcomp (on or off),\n"
                           "precision (1 low, 2 medium, 3 high), temperature (degrees Celsius)\n"
                           "or firmware.") },
        { Command::Set, QStringLiteral("set"), QStringLiteral("set [options] <setting> <value>"),
            QStringLiteral("Write a setting of the photodetector."),
            QStringLiteral("Writes one setting: baseline -10000..10000, tcomp on|off, or "
                           "precision 1|2|3,\nwhere 1 is low, 2 medium and 3 high; the words "
                           "low, medium and high\nwork as well.") },
        { Command::Zero, QStringLiteral("zero"), QStringLiteral("zero [options]"),
            QStringLiteral("Zero the photodetector and print its new baseline."),
            QStringLiteral("Lets the photodetector zero itself against the current reading,\n"
                           "which can take up to 30 s, and prints the baseline it set.") },
        { Command::Stats, QStringLiteral("stats"), QStringLiteral("stats [options] <file>"),
            QStringLiteral("Print the statistics of a recording's counts."),
            QStringLiteral(
                "Reads a recording (.csv or .txt, as read or the console writes it, or the\n"
                "plot's data saved with time) and prints its readings, time span, mean,\n"
                "standard deviation, standard error, minimum and maximum of the counts,\n"
                "and the variance over the mean of the detector's absolute counts (count\n"
                "plus baseline). --adev adds the overlapping Allan deviation of the\n"
                "detector's counts, one line per averaging time: tau_s, m, adev and the\n"
                "68.3 % confidence interval lo..hi. Gaps longer than three reading\n"
                "intervals split the readings; each part is computed alone and the parts\n"
                "combined. Remarks go to standard error. A file with a row that cannot be\n"
                "read gives no figures: its line is named.") },
    };
    return entries;
}

// Case-sensitive linear search; "Read" finds nothing. A null result becomes "Unknown command" in
// parse and the tool's general help in helpText.
const CommandEntry *findCommand(const QString &name)
{
    for (const CommandEntry &entry : commandEntries()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// Added to both parsers, so --simulate, --debug and --help are accepted before the command's name
// and after it.
void addCommonOptions(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addOption({ SIMULATE,
        QStringLiteral("Add a simulated photodetector to the search, as the console does.") });
    parser.addOption({ DEBUG, QStringLiteral("Write debug records to the log.") });
}

// The tool parser and read, get, set and zero take this; list and stats do not, so a --port after
// those two fails in their parse.
void addPortOption(QCommandLineParser &parser)
{
    parser.addOption({ { QStringLiteral("p"), PORT },
        QStringLiteral("Use the photodetector at <port> instead of the only one found."),
        QStringLiteral("port") });
}

// Used both to parse and to build help, so a command's help lists exactly the options it accepts.
void setUpCommand(QCommandLineParser &parser, const CommandEntry &entry)
{
    parser.setApplicationDescription(entry.description);
    addCommonOptions(parser);
    switch (entry.command) {
    case Command::List:
        parser.addOption({ JSON, QStringLiteral("Print the list as JSON.") });
        break;
    case Command::Read:
        addPortOption(parser);
        parser.addOption({ { QStringLiteral("n"), COUNT },
            QStringLiteral("End after <count> readings."), QStringLiteral("count") });
        parser.addOption({ { QStringLiteral("d"), DURATION },
            QStringLiteral("End after <seconds>."), QStringLiteral("seconds") });
        parser.addOption({ { QStringLiteral("o"), OUTPUT },
            QStringLiteral("Write the rows to <file>, a .csv file with a header or a "
                           "tab-separated .txt file."),
            QStringLiteral("file") });
        parser.addOption({ OVERWRITE,
            QStringLiteral("Replace the --output file when it exists; a symbolic link of "
                           "that name is replaced itself, never followed.") });
        parser.addOption({ FORMAT,
            QStringLiteral("Standard output's form: csv (the default) or jsonl, one JSON "
                           "object per line. With --output, the rows go to standard output "
                           "in this form as well."),
            QStringLiteral("form") });
        parser.addOption({ PUBLISH,
            QStringLiteral("Publish every reading to the MQTT broker at <url>: "
                           "mqtt://[user[:password]@]host[:port][/prefix], or mqtts:// for "
                           "TLS."),
            QStringLiteral("url") });
        parser.addOption(
            { QOS, QStringLiteral("The MQTT QoS of the readings: 0 or 1 (the default)."),
                QStringLiteral("qos") });
        parser.addOption({ CA_FILE,
            QStringLiteral("Verify an mqtts:// broker against the CA certificates in <file> "
                           "instead of the system's."),
            QStringLiteral("file") });
        parser.addOption({ PASSWORD_FILE,
            QStringLiteral("Read the broker's password from the first line of <file>."),
            QStringLiteral("file") });
        parser.addOption({ RECONNECT,
            QStringLiteral("Wait up to <seconds> for a detector that went away, and read on "
                           "when it is back."),
            QStringLiteral("seconds") });
        parser.addOption({ MARKERS_FROM_STDIN,
            QStringLiteral("Write each line of standard input as a marker row.") });
        // Combining --all with --port is rejected later, in readDetectors.
        parser.addOption({ ALL, QStringLiteral("Read every photodetector found.") });
        break;
    case Command::Get:
        addPortOption(parser);
        parser.addPositionalArgument(QStringLiteral("setting"),
            QStringLiteral("baseline, tcomp, precision, temperature or firmware."));
        break;
    case Command::Set:
        addPortOption(parser);
        parser.addPositionalArgument(
            QStringLiteral("setting"), QStringLiteral("baseline, tcomp or precision."));
        parser.addPositionalArgument(QStringLiteral("value"),
            QStringLiteral("-10000..10000 for baseline, on or off for tcomp, 1 (low), 2 "
                           "(medium) or 3 (high) for precision, or its word."));
        break;
    case Command::Zero:
        addPortOption(parser);
        break;
    // Stats has no --port; its bounds are only checked as numbers and against each other in
    // readStatsOptions.
    case Command::Stats:
        parser.addOption({ FROM, QStringLiteral("Only readings from <seconds> of elapsed_s on."),
            QStringLiteral("seconds") });
        parser.addOption({ TO, QStringLiteral("Only readings up to <seconds> of elapsed_s."),
            QStringLiteral("seconds") });
        parser.addOption({ ADEV, QStringLiteral("Add the Allan deviation.") });
        parser.addOption({ JSON, QStringLiteral("Print one JSON object.") });
        parser.addPositionalArgument(
            QStringLiteral("file"), QStringLiteral("The recording: a .csv or .txt file."));
        break;
    }
}

void setUpTool(QCommandLineParser &parser)
{
    QString commands;
    for (const CommandEntry &entry : commandEntries())
        commands += QStringLiteral("\n  %1  %2").arg(entry.name, -5).arg(entry.summary);
    parser.setApplicationDescription(
        QStringLiteral("Reads and controls Tavrin SiPM photodetectors.\n\nCommands:") + commands);
    addCommonOptions(parser);
    addPortOption(parser);
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"),
        QStringLiteral("The command to run; 'velmora-cli <command> --help' describes it."),
        QStringLiteral("<command> [command options]"));
    // Everything after the command is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

// addHelpOption also registers --help-all, which is checked here as well, so it gives the same
// help text.
bool wantsHelp(const QCommandLineParser &parser)
{
    return parser.isSet(HELP) || parser.isSet(QStringLiteral("help-all"));
}

// Qt starts its help with a usage line of the executable's path; ours names the tool.
QString withUsage(const QString &help, const QString &usage)
{
    // Keeps Qt's text from its first newline on and puts this usage line in place of the first
    // line.
    return QStringLiteral("Usage: %1 %2").arg(PROGRAM, usage)
        + help.mid(help.indexOf(QLatin1Char('\n')));
}

// An empty name would only fail later, as a port that cannot be opened.
QString portOf(const QCommandLineParser &parser, const QString &command = {})
{
    // One entry per --port given. For example, "--port a --port b" gives two entries.
    const QStringList ports = parser.values(PORT);
    // An empty value anywhere, such as --port "", is refused here rather than later as a port that
    // cannot be opened.
    if (ports.contains(QString()))
        throw UsageError(
            QStringLiteral("--port needs the name of a serial port, such as /dev/ttyACM0."),
            command);
    // The last --port wins for the single port; read also sees all of them through parser.values
    // in readDetectors.
    return ports.last();
}

qint64 parseCount(const QString &text)
{
    bool ok = false;
    // toLongLong leaves ok false for text that is not a number or that overflows 64 bits.
    const qint64 count = text.toLongLong(&ok);
    // Zero and negative counts are refused along with unreadable text.
    if (!ok || count < 1)
        throw UsageError(
            QStringLiteral("--count needs a whole number of rows from 1, not '%1'.").arg(text),
            QStringLiteral("read"));
    return count;
}

std::chrono::milliseconds parseSeconds(const QString &option, const QString &text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // !(seconds > 0.0) also refuses NaN, because every comparison with NaN is false; infinity
    // fails the upper bound. That bound is about 2147483.647 s, shown in the message rounded to
    // 2147484.
    if (!ok || !(seconds > 0.0) || seconds > MAX_DURATION_S)
        throw UsageError(QStringLiteral("--%1 needs a number of seconds above 0 and up to "
                                        "%2, not '%3'.")
                             .arg(option)
                             .arg(MAX_DURATION_S, 0, 'f', 0)
                             .arg(text),
            QStringLiteral("read"));
    // Rounded to the nearest millisecond; for example "2.5" becomes 2500 ms.
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// Digits with an optional sign, within 64 bits.
std::optional<qint64> wholeNumber(const QString &text)
{
    // The pattern admits only an optional sign and digits, so no other form that toLongLong might
    // parse gets through.
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // Text that fails the pattern is never converted and leaves ok false. Digits beyond 64 bits
    // also leave ok false, and both cases give nullopt.
    const qint64 value = form.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

int parseInteger(const QString &text, int lowest, int highest, const QString &what)
{
    const std::optional<qint64> value = wholeNumber(text);
    // For example, baseline "10001" gives "The baseline must be a whole number from -10000 to
    // 10000, not '10001'." Text that is not a number, or is out of 64 bits, fails the same way.
    if (!value || *value < lowest || *value > highest)
        throw UsageError(QStringLiteral("The %1 must be a whole number from %2 to %3, not '%4'.")
                             .arg(what)
                             .arg(lowest)
                             .arg(highest)
                             .arg(text),
            QStringLiteral("set"));
    // The range check has put the value within lowest..highest, both ints, so the narrowing keeps
    // it.
    return static_cast<int>(*value);
}

// 1 to 3, or the word the console's precision box shows for it.
int parsePrecision(const QString &text)
{
    static const QList<std::pair<QString, int>> words { { QStringLiteral("low"), 1 },
        { QStringLiteral("medium"), 2 }, { QStringLiteral("high"), 3 } };
    for (const auto &[word, level] : words) {
        // Words match without regard to case: "HIGH" gives 3.
        if (text.compare(word, Qt::CaseInsensitive) == 0)
            return level;
    }
    // Numbers go through wholeNumber, so "+2" and "02" both give 2, while "2.0" is refused.
    const std::optional<qint64> value = wholeNumber(text);
    if (!value || *value < CommandLine::MIN_PRECISION || *value > CommandLine::MAX_PRECISION)
        throw UsageError(QStringLiteral("The precision must be 1 (low), 2 (medium) or 3 (high), "
                                        "or one of those words, not '%1'.")
                             .arg(text),
            QStringLiteral("set"));
    return static_cast<int>(*value);
}

Setting parseSetting(const QString &text, const QStringList &allowed, const QString &command)
{
    // Names match case-sensitively, so "Baseline" is unknown.
    static const QList<std::pair<QString, Setting>> names {
        { QStringLiteral("baseline"), Setting::Baseline },
        { QStringLiteral("tcomp"), Setting::TempComp },
        { QStringLiteral("precision"), Setting::Precision },
        { QStringLiteral("temperature"), Setting::Temperature },
        { QStringLiteral("firmware"), Setting::Firmware },
    };
    for (const auto &[name, setting] : names) {
        // A known name the command does not allow is reported as unknown. For example, "set
        // temperature 5" lists only baseline, tcomp and precision.
        if (name == text && allowed.contains(name))
            return setting;
    }
    throw UsageError(QStringLiteral("Unknown setting '%1'; choose one of %2.")
                         .arg(text, allowed.join(QStringLiteral(", "))),
        command);
}

int parseValue(Setting setting, const QString &text)
{
    switch (setting) {
    case Setting::Baseline:
        return parseInteger(
            text, CommandLine::MIN_BASELINE, CommandLine::MAX_BASELINE, QStringLiteral("baseline"));
    case Setting::Precision:
        return parsePrecision(text);
    case Setting::TempComp:
        // Only the exact lower-case words; "on" becomes 1 and "off" 0.
        if (text == QLatin1String("on") || text == QLatin1String("off"))
            return text == QLatin1String("on") ? 1 : 0;
        throw UsageError(
            QStringLiteral("tcomp takes on or off, not '%1'.").arg(text), QStringLiteral("set"));
    case Setting::Temperature:
    // Set's allowed list in readPositionals excludes these two, so parseValue never receives them
    // and control cannot reach the end.
    case Setting::Firmware:
        break;
    }
    Q_UNREACHABLE();
}

void expectArguments(const QStringList &positional, qsizetype count, const CommandEntry &entry)
{
    // Exactly count positionals are needed; fewer and more both fail.
    if (positional.size() == count)
        return;
    // Names the first extra word. For example, "get baseline x" gives "Unexpected argument 'x':
    // velmora-cli get [options] <setting>".
    const QString problem = positional.size() < count
        ? QStringLiteral("Missing arguments")
        : QStringLiteral("Unexpected argument '%1'").arg(positional.value(count));
    throw UsageError(QStringLiteral("%1: %2 %3").arg(problem, PROGRAM, entry.usage), entry.name);
}

// "-150" is a baseline, not an option: such words go after "--", which ends the options.
QStringList withNegativeNumbersLast(const QStringList &arguments)
{
    // Matches only a minus followed by digits, so "-p" and "--port" are never moved.
    static const QRegularExpression negative(QStringLiteral("^-[0-9]+$"));
    QStringList others;
    QStringList numbers;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        // value(-1) yields an empty string for the first word, so the first word is never treated
        // as an option's value.
        const QString previous = arguments.value(i - 1);
        // A word right after -p or --port stays in place as that option's value, even when it
        // looks like a negative number.
        const bool optionValue
            = previous == QLatin1String("-p") || previous == QLatin1String("--port");
        if (negative.match(word).hasMatch() && !optionValue)
            numbers << word;
        else
            others << word;
    }
    // With nothing to move, or a "--" the user already gave, the words stay as they are.
    if (numbers.isEmpty() || others.contains(QStringLiteral("--")))
        return arguments;
    // For example, "baseline -150" becomes "baseline -- -150", and the parser then sees the two
    // positionals baseline and -150.
    return others + QStringList { QStringLiteral("--") } + numbers;
}

void readOutputForm(Invocation &invocation, const QCommandLineParser &parser)
{
    // Rows go to standard output by default only when no --output file is named.
    invocation.standard_output = !invocation.output;
    if (!parser.isSet(FORMAT))
        return;
    const QString form = parser.value(FORMAT);
    // Only the exact lower-case forms are accepted.
    if (form != QLatin1String("csv") && form != QLatin1String("jsonl"))
        throw UsageError(QStringLiteral("--format takes csv or jsonl, not '%1'.").arg(form),
            QStringLiteral("read"));
    // With --output too: the same rows in both.
    invocation.standard_output = true;
    invocation.format
        = form == QLatin1String("jsonl") ? Invocation::Format::Jsonl : Invocation::Format::Csv;
}

void readPublishing(Invocation &invocation, const QCommandLineParser &parser)
{
    if (!parser.isSet(PUBLISH)) {
        // --qos, --cafile and --password-file are refused without --publish rather than silently
        // ignored.
        for (const QString &option : { QOS, CA_FILE, PASSWORD_FILE }) {
            if (parser.isSet(option))
                throw UsageError(
                    QStringLiteral("--%1 needs --publish.").arg(option), QStringLiteral("read"));
        }
        return;
    }
    try {
        // A malformed broker address is reported as a usage error for read, with the parser's own
        // message.
        invocation.publish = BrokerAddress::parse(parser.value(PUBLISH));
    } catch (const InvalidValueError &error) {
        throw UsageError(error.message(), QStringLiteral("read"));
    }
    if (parser.isSet(QOS)) {
        const QString qos = parser.value(QOS);
        // Only the exact text "0" or "1" passes, so toInt below yields 0 or 1.
        if (qos != QLatin1String("0") && qos != QLatin1String("1"))
            throw UsageError(
                QStringLiteral("--qos takes 0 or 1, not '%1'.").arg(qos), QStringLiteral("read"));
        invocation.qos = qos.toInt();
    }
    if (parser.isSet(CA_FILE)) {
        // publish holds a value here, because returning early above happens only when --publish is
        // absent.
        if (!invocation.publish->tls)
            throw UsageError(
                QStringLiteral("--cafile is for an mqtts:// broker."), QStringLiteral("read"));
        invocation.ca_file = parser.value(CA_FILE);
    }
    if (parser.isSet(PASSWORD_FILE)) {
        // The file is only for an address that names a user but carries no password, so a password
        // never comes from two places.
        if (invocation.publish->user.isEmpty() || !invocation.publish->password.isEmpty())
            throw UsageError(QStringLiteral("--password-file needs a broker address with a user "
                                            "name and without a password."),
                QStringLiteral("read"));
        invocation.password_file = parser.value(PASSWORD_FILE);
    }
}

std::optional<double> elapsedBound(const QCommandLineParser &parser, const QString &option)
{
    if (!parser.isSet(option))
        return std::nullopt;
    bool ok = false;
    const double seconds = parser.value(option).toDouble(&ok);
    // Infinity and NaN are refused; negative and zero bounds are accepted.
    if (!ok || !std::isfinite(seconds))
        throw UsageError(QStringLiteral("--%1 needs a number of seconds, not '%2'.")
                             .arg(option, parser.value(option)),
            QStringLiteral("stats"));
    return seconds;
}

void readStatsOptions(Invocation &invocation, const QCommandLineParser &parser)
{
    invocation.json = parser.isSet(JSON);
    invocation.adev = parser.isSet(ADEV);
    invocation.from_s = elapsedBound(parser, FROM);
    invocation.to_s = elapsedBound(parser, TO);
    // Refused only when both bounds are given and from is greater; equal bounds pass.
    if (invocation.from_s && invocation.to_s && *invocation.from_s > *invocation.to_s)
        throw UsageError(QStringLiteral("--from must not be after --to."), QStringLiteral("stats"));
}

// Each detector's rows apart: a file per detector, and nothing on standard output
// that cannot tell the detectors apart.
void readDetectors(Invocation &invocation, const QCommandLineParser &parser)
{
    const QString command = QStringLiteral("read");
    invocation.all = parser.isSet(ALL);
    // invocation.port has already been set by readCommandOptions, or by a --port before the
    // command's name.
    if (invocation.all && invocation.port)
        throw UsageError(QStringLiteral("Give --port or --all, not both."), command);
    if (parser.isSet(PORT))
        invocation.ports = parser.values(PORT);
    // Every --port after the command is collected. A repeated one, such as "--port a --port a", is
    // refused by name.
    for (const QString &port : invocation.ports) {
        if (invocation.ports.count(port) > 1)
            throw UsageError(QStringLiteral("--port %1 is given twice.").arg(port), command);
    }
    // A single detector needs none of the checks that follow.
    if (!invocation.severalDetectors())
        return;
    // Without the placeholder, several detectors would all write to one file name; no --output at
    // all is allowed here.
    if (invocation.output && !invocation.output->contains(DETECTOR_PLACEHOLDER))
        throw UsageError(QStringLiteral("With several detectors, --output needs %1 in its name, "
                                        "such as run-%1.csv, so that each has a file of its own.")
                             .arg(DETECTOR_PLACEHOLDER),
            command);
    // CSV lines on standard output would not say which detector wrote them, so several detectors
    // need jsonl there.
    if (invocation.standard_output && invocation.format == Invocation::Format::Csv)
        throw UsageError(QStringLiteral("With several detectors, standard output takes --format "
                                        "jsonl, whose lines name their detector; give --output "
                                        "with %1 for CSV files.")
                             .arg(DETECTOR_PLACEHOLDER),
            command);
}

void readCommandOptions(
    Invocation &invocation, const QCommandLineParser &parser, const CommandEntry &entry)
{
    // List and stats take no port; a --port given for them is refused in parseCommand or in their
    // own parse.
    const bool ported = invocation.command != Command::List && invocation.command != Command::Stats;
    if (ported && parser.isSet(PORT))
        invocation.port = portOf(parser, entry.name);
    switch (invocation.command) {
    case Command::List:
        invocation.json = parser.isSet(JSON);
        break;
    case Command::Read:
        // The two end conditions exclude each other, and that is checked before either value is
        // read.
        if (parser.isSet(COUNT) && parser.isSet(DURATION))
            throw UsageError(
                QStringLiteral("Give --count or --duration, not both."), QStringLiteral("read"));
        if (parser.isSet(COUNT))
            invocation.count = parseCount(parser.value(COUNT));
        if (parser.isSet(DURATION))
            invocation.duration = parseSeconds(DURATION, parser.value(DURATION));
        if (parser.isSet(RECONNECT))
            invocation.reconnect = parseSeconds(RECONNECT, parser.value(RECONNECT));
        invocation.markers_from_stdin = parser.isSet(MARKERS_FROM_STDIN);
        if (parser.isSet(OUTPUT)) {
            invocation.output = parser.value(OUTPUT);
            try {
                // Called only for its check of the file extension; its result is not used, and its
                // error becomes a usage error with a hint added.
                data_format(*invocation.output);
            } catch (const InvalidValueError &error) {
                throw UsageError(error.message() + QStringLiteral(" Name a .csv or .txt file."),
                    QStringLiteral("read"));
            }
        }
        // The value given to --reconnect is checked with the same bounds as --duration.
        invocation.overwrite = parser.isSet(OVERWRITE);
        // This order is required: readDetectors reads output, standard_output and format, which
        // the lines above and readOutputForm set first.
        readOutputForm(invocation, parser);
        readDetectors(invocation, parser);
        // Publishing options are checked last, after the detector checks.
        readPublishing(invocation, parser);
        break;
    case Command::Stats:
        readStatsOptions(invocation, parser);
        break;
    case Command::Get:
    case Command::Set:
    case Command::Zero:
        break;
    }
}

void readPositionals(
    Invocation &invocation, const QStringList &positional, const CommandEntry &entry)
{
    switch (entry.command) {
    case Command::Get:
        expectArguments(positional, 1, entry);
        // Get takes all five settings, including the read-only temperature and firmware.
        invocation.setting = parseSetting(positional[0],
            { QStringLiteral("baseline"), QStringLiteral("tcomp"), QStringLiteral("precision"),
                QStringLiteral("temperature"), QStringLiteral("firmware") },
            entry.name);
        break;
    case Command::Set:
        expectArguments(positional, 2, entry);
        // Set takes only the three writable settings; its value is then parsed according to the
        // setting.
        invocation.setting = parseSetting(positional[0],
            { QStringLiteral("baseline"), QStringLiteral("tcomp"), QStringLiteral("precision") },
            entry.name);
        invocation.value = parseValue(invocation.setting, positional[1]);
        break;
    case Command::Stats:
        expectArguments(positional, 1, entry);
        // The file name is taken as given; opening and reading it happens elsewhere.
        invocation.file = positional[0];
        break;
    case Command::List:
    case Command::Read:
    case Command::Zero:
        // These three commands take no positionals, so any stray word is an error.
        expectArguments(positional, 0, entry);
        break;
    }
}

void parseCommand(Invocation &invocation, const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    setUpCommand(parser, entry);
    // Only set reorders its words, since its value may be a negative baseline.
    const QStringList words
        = entry.command == Command::Set ? withNegativeNumbersLast(arguments) : arguments;
    // QCommandLineParser treats the first word as the program, so the tool's name goes in front.
    if (!parser.parse(QStringList { PROGRAM } + words))
        throw UsageError(parser.errorText(), entry.name);
    invocation.command = entry.command;
    // invocation.port can only come from the global parse at this point, so this catches a --port
    // given before list or stats.
    if ((entry.command == Command::List || entry.command == Command::Stats) && invocation.port)
        throw UsageError(QStringLiteral("%1 takes no --port.").arg(entry.name), entry.name);
    // A flag from before the command's name is kept if the command's words do not repeat it.
    invocation.simulate = invocation.simulate || parser.isSet(SIMULATE);
    invocation.debug = invocation.debug || parser.isSet(DEBUG);
    // Help is answered before any option or positional is checked, so "read --count 0 --help"
    // prints help instead of an error.
    if (wantsHelp(parser)) {
        invocation.text = CommandLine::helpText(entry.name);
        return;
    }
    // Options come before positionals; both throw at the first problem.
    readCommandOptions(invocation, parser, entry);
    readPositionals(invocation, parser.positionalArguments(), entry);
}

} // namespace

Invocation CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    setUpTool(parser);
    // Unknown global options fail here; words after the command's name are not looked at yet.
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());

    Invocation invocation;
    invocation.simulate = parser.isSet(SIMULATE);
    invocation.debug = parser.isSet(DEBUG);
    // A --port before the command; parseCommand refuses it for list and stats, and
    // readCommandOptions replaces it when the command's words give --port too.
    if (parser.isSet(PORT))
        invocation.port = portOf(parser);
    QStringList words = parser.positionalArguments();
    // Version is checked before help and before a command is required, so "--version" alone works
    // and any other words are ignored.
    if (parser.isSet(VERSION)) {
        invocation.text
            = QStringLiteral("%1 %2\n").arg(PROGRAM, QLatin1String(PROGRAM_VERSION_TEXT));
        return invocation;
    }
    // With "--help read", the first word selects that command's help; with no words, value(0) is
    // empty and the tool's help is given.
    if (wantsHelp(parser)) {
        invocation.text = helpText(words.value(0));
        return invocation;
    }
    // Global options alone, with no help or version, are an error.
    if (words.isEmpty())
        throw UsageError(QStringLiteral("No command given."));
    // The command's name is removed; only the words after it go to the command's parser.
    const QString name = words.takeFirst();
    const CommandEntry *entry = findCommand(name);
    if (!entry)
        throw UsageError(QStringLiteral("Unknown command '%1'.").arg(name));
    parseCommand(invocation, *entry, words);
    return invocation;
}

QString CommandLine::helpText(const QString &command)
{
    QCommandLineParser parser;
    // An unknown or empty name falls through to the tool's help.
    if (const CommandEntry *entry = findCommand(command)) {
        setUpCommand(parser, *entry);
        return withUsage(parser.helpText(), entry->usage);
    }
    setUpTool(parser);
    // The tool's own usage form, matching the command positional's syntax in setUpTool.
    return withUsage(parser.helpText(), QStringLiteral("[options] <command> [command options]"));
}
