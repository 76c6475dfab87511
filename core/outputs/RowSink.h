#pragma once

#include "outputs/ReadingRow.h"

#include <QString>

#include <chrono>
#include <span>

// One output of the rows that `read` makes. A RowWriter feeds it from a thread of its
// own: begin() once, then write() with the rows not yet written, in the order they came.
class RowSink
{
public:
    virtual ~RowSink() = default;

    // How messages and the progress line name the output.
    virtual QString name() const = 0;
    // What comes before the rows, such as a header. False when cancel() made it give up.
    virtual bool begin() { return true; }
    // Writes rows from the front, each whole, and returns how many: at least one, or
    // none when cancel() made it give up. Throws, FileAccessError for instance, when the
    // output refuses them; none of the rows of that call is then written.
    virtual qsizetype write(std::span<const ReadingRow> rows) = 0;
    // Makes a begin() or write() that waits for a consumer give up soon, and every later
    // one at once. Called from another thread.
    virtual void cancel() { }
    // How long rows may gather before a write: an output that costs much per write
    // takes them a few times a second rather than one by one.
    virtual std::chrono::milliseconds gatherTime() const { return {}; }
};
