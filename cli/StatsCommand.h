#pragma once

#include "Invocation.h"

// velmora-cli stats: the figures of a recording's readings, or of those between two
// elapsed times, with the Allan deviation on request; as text or one JSON object.
class StatsCommand
{
public:
    explicit StatsCommand(const Invocation &invocation)
        : m_invocation(invocation)
    { }

    // Cli::SUCCESS, or Cli::FAILURE for a file that cannot be read, its reason (with the
    // line for a row) on standard error.
    int exec() const;

private:
    const Invocation &m_invocation;
};
