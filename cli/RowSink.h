#pragma once

#include "models/ReadingRow.h"

#include <QString>

#include <chrono>
#include <span>

// One output of the rows that `read` makes. A RowWriter feeds it from a thread of its
// own: begin() once, then write() with the rows in the order they came.
class RowSink
{
public:
    virtual ~RowSink() = default;

    // How messages and the progress line name the output.
    virtual QString name() const = 0;
    // What comes before the rows, such as a header. False when cancel() made it give up.
    virtual bool begin() { return true; }
    // Writes the rows, each whole, and returns how many it wrote: all of them unless
    // cancel() made it give up. Throws, FileAccessError for instance, when the output
    // refuses them.
    virtual qsizetype write(std::span<const ReadingRow> rows) = 0;
    // Makes a begin() or write() that waits for a consumer give up soon, and every later
    // one at once. Called from another thread.
    virtual void cancel() { }
    // How long rows may gather before a write: an output that costs much per write
    // takes them a few times a second rather than one by one.
    virtual std::chrono::milliseconds gatherTime() const { return {}; }
};
