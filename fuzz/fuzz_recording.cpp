// A recording read back from its file: whatever the file holds, the reader keeps its
// readings and events consistent and names every row it could not read by its line.

#include "FuzzCheck.h"

#include "FileAccessError.h"
#include "recordings/RecordingFormatError.h"
#include "recordings/RecordingReader.h"

#include <QTemporaryFile>

namespace {

void checkRecording(const Recording &recording, qint64 lines)
{
    fuzz_require(recording.elapsedMs().size() == recording.rawCounts().size(),
        "every reading has a time and a count");
    // Every problem seen is counted, but at most KEPT_PROBLEMS are kept with their text.
    fuzz_require(recording.problemCount() >= qint64(recording.problems().size())
            && qsizetype(recording.problems().size()) <= Recording::KEPT_PROBLEMS,
        "the problems kept are among those counted");
    for (const Recording::Problem &problem : recording.problems())
        fuzz_require(problem.line >= 1 && problem.line <= lines && !problem.reason.isEmpty(),
            "a problem names a line of the file and why", problem.text);
    // Starting from zero makes the first event's line at least 1 and each later line strictly
    // greater, so no two events share a line.
    qint64 previous = 0;
    for (const Recording::Event &event : recording.events()) {
        fuzz_require(event.line > previous && event.line <= lines,
            "events stand on the file's lines, in order", event.text);
        // readings_before may equal size() for an event after the last reading.
        fuzz_require(event.readings_before >= 0 && event.readings_before <= recording.size(),
            "an event stands among the readings", event.text);
        previous = event.line;
    }
    // An empty recording has no index range to ask statistics for.
    if (recording.isEmpty())
        return;
    // The range is inclusive: for 5 readings it is {0, 4}, and the count must come out as 5.
    const StretchStatistics whole = recording.statistics({ 0, qsizetype(recording.size()) - 1 });
    fuzz_require(whole.count == recording.size(), "the statistics count every reading");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (fuzz_silence_messages(), true);
    Q_UNUSED(silenced);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QTemporaryFile file;
    // The reader takes a file name, so the bytes go to a temporary file, flushed so that a reader
    // opening it by name sees all of them.
    fuzz_require(file.open() && file.write(bytes) == bytes.size() && file.flush(),
        "the input can be written to a file");
    // A last line without its end is a line too.
    const qint64 lines = bytes.count('\n') + 1;
    try {
        // An empty result or either of the two caught errors is an allowed outcome; only a
        // recording that is returned is checked.
        if (const std::optional<Recording> recording = RecordingReader::read(file.fileName()))
            checkRecording(*recording, lines);
    } catch (const RecordingFormatError &) {
    } catch (const FileAccessError &) { }
    return 0;
}
