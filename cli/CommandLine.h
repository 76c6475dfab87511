#pragma once

#include "Invocation.h"

#include <QString>
#include <QStringList>

// The tool's command line: global options, one command, and the command's own
// arguments and options.
class CommandLine
{
public:
    static constexpr int MIN_BASELINE = -10000;
    static constexpr int MAX_BASELINE = 10000;
    static constexpr int MIN_PRECISION = 1;
    static constexpr int MAX_PRECISION = 3;

    // The arguments as main() got them, the program first. Throws UsageError for a
    // command line that asks for nothing valid, before anything else happens.
    static Invocation parse(const QStringList &arguments);

    // The tool's help, or a command's.
    static QString helpText(const QString &command = {});
};
