#pragma once

#include "Recording.h"

#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

// Reads a recording back from its file: the console's or velmora-cli's recordings as
// CSV or tab-separated text, with or without the event column, and the plot's saved
// data with time. The file is mapped into memory and parsed in parallel chunks. A row
// that cannot be read becomes a Problem with its line; the rows around it are kept.
class RecordingReader
{
public:
    // The share of the file done, from 0 to 1; called from the threads that parse, one
    // at a time.
    using Progress = std::function<void(double)>;

    // Empty when `stop` was requested. Throws FileAccessError for a file that cannot be
    // opened and RecordingFormatError for one that holds no recording.
    static std::optional<Recording> read(
        const QString &path, const Progress &progress = {}, std::stop_token stop = {});
};
