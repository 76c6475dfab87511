#pragma once

#include <QStringList>

// The tool: reads its command line, opens its own log and runs one command. One clear
// line on standard error for a failure; its trace goes to the log.
class Cli
{
public:
    static constexpr int SUCCESS = 0;
    // A device or file error.
    static constexpr int FAILURE = 1;
    static constexpr int USAGE = 2;
    // Plus the number of the SIGINT or SIGTERM that ended a reading, as a shell reports
    // a process that such a signal ended: 130 and 143.
    static constexpr int INTERRUPTED = 128;

    Cli() = delete;

    // The arguments as main() got them, the program first. Returns the exit status.
    static int run(const QStringList &arguments);

    // "Tavrin Velmora CLI.log" in the temporary folder: never the console's own log. A
    // tool started while another runs numbers it ("Tavrin Velmora CLI (2).log").
    static QString logPath();
};
