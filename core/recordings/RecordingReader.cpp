/*
 * Reads a recording file mapped into memory. The first line picks the layout: an exact header for
 * CSV, or, for tab-separated text, a first row that parses. The body is then cut at line ends into
 * up to four chunks that threads parse at once. Each chunk's lines are counted first, which gives
 * it a first line number and a base index. Every line may be a reading, so the arrays are sized to
 * all lines and each chunk writes its readings from its base on with no locks. After the threads
 * join, read() packs the readings in chunk order and renumbers each chunk's events and offset
 * changes.
 */
#include "RecordingReader.h"

#include "FileAccessError.h"
#include "RecordingFormatError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

using Form = Recording::Form;

// Below this size one thread parses the whole file.
constexpr qint64 PARALLEL_FROM_BYTES = 4 << 20;
// The most threads that count lines and parse chunks; fewer when the machine reports fewer, and
// one below PARALLEL_FROM_BYTES.
constexpr unsigned MAX_THREADS = 4;
// How many bytes go between two looks at the stop token and two progress reports.
constexpr size_t STEP_BYTES = 8 << 20;
// A problem's row is cut to this many characters.
constexpr qsizetype SHOWN_ROW = 120;

// Each header is compared whole with the first line once a trailing carriage return is dropped, so
// a header with other columns or spacing does not match.
const std::string_view RECORDING_HEADER = "time,elapsed_s,raw_count,count,temperature_c,event";
const std::string_view OLD_RECORDING_HEADER = "time,elapsed_s,raw_count,count,temperature_c";
const std::string_view PLOT_HEADER = "time_s,count";

struct Layout
{
    Form form;
    char separator;
    // 6 with the event column, 5 without, 2 for the plot's data.
    int fields;
    bool header;
};

// Drops one trailing carriage return, so files with CRLF line ends read the same as those with LF.
std::string_view withoutLineEnd(std::string_view line)
{
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// One parsed row, reused from row to row. A reading fills elapsed_ms, raw and shown and clears
// event. An event row sets only elapsed_ms and event, so its counts keep what the row before left.
struct Parsed
{
    quint32 elapsed_ms = 0;
    qint32 raw = 0;
    qint64 shown = 0;
    // An event row's text; empty for a reading.
    QString event;
};

class RowParser
{
public:
    explicit RowParser(const Layout &layout)
        : m_layout(layout)
    { }

    // Empty on success, the reason otherwise.
    QString parse(std::string_view line, Parsed &row) const
    {
        // A blank line between rows is a problem row, not skipped.
        if (line.empty())
            return QStringLiteral("an empty row");
        std::string_view rest = line;
        std::string_view fields[6];
        const int wanted = m_layout.fields;
        // The last field takes everything left; each other field ends at the next separator, and a
        // missing separator means the row is short.
        for (int f = 0; f < wanted; ++f) {
            const bool last = f == wanted - 1;
            // Only a six-field CSV event field may be quoted, and only when the quote opens it;
            // its commas then belong to the text.
            if (last && m_layout.separator == ',' && wanted == 6 && !rest.empty() && rest[0] == '"')
                return quotedEvent(rest, fields, row);
            const size_t at = last ? std::string_view::npos : rest.find(m_layout.separator);
            if (!last && at == std::string_view::npos)
                return QStringLiteral("only %1 of the %2 fields of a row").arg(f + 1).arg(wanted);
            fields[f] = rest.substr(0, at);
            rest = last ? std::string_view() : rest.substr(at + 1);
        }
        // A separator inside the last field means the row has more fields than the layout, such as
        // a sixth value in a five-field row.
        if (fields[wanted - 1].find(m_layout.separator) != std::string_view::npos)
            return QStringLiteral("more fields than a row has (%1)").arg(wanted);
        return fill(fields, row);
    }

private:
    // Reads a quoted event field that ends the row and undoes doubled quotes: the field "say
    // ""hi""" gives the text say "hi".
    QString quotedEvent(std::string_view rest, std::string_view *fields, Parsed &row) const
    {
        if (rest.size() < 2 || rest.back() != '"')
            return QStringLiteral("an event text whose quotes do not close");
        std::string text;
        for (size_t i = 1; i + 1 < rest.size(); ++i) {
            text += rest[i];
            if (rest[i] == '"') {
                // A quote inside must be followed by a second one that is not the closing quote;
                // the second is skipped, so one quote lands in the text.
                if (rest[i + 1] != '"' || i + 2 >= rest.size())
                    return QStringLiteral("a lone quote in an event text");
                ++i;
            }
        }
        // The quoted field is passed on as it stands, so fill() sees a non-empty event field and
        // checks the count fields as for any event; the unquoted text then replaces what fill()
        // stored.
        fields[5] = rest;
        const QString reason = fill(fields, row);
        if (!reason.isEmpty())
            return reason;
        row.event = QString::fromUtf8(text.data(), qsizetype(text.size()));
        return row.event.isEmpty() ? QStringLiteral("an empty quoted event text") : QString();
    }

    // Checks and converts one row. A recording row's time-of-day field must start with a digit,
    // and its value is not kept. A row with raw count, count and temperature all empty is an event
    // row, which only the six-field layout allows.
    QString fill(const std::string_view *fields, Parsed &row) const
    {
        const bool plot = m_layout.fields == 2;
        if (!plot && (fields[0].empty() || fields[0][0] < '0' || fields[0][0] > '9'))
            return QStringLiteral("no time of day at its start");
        // In plot data the elapsed time is the first field; in recordings it is the second.
        const QString elapsed = elapsedMs(fields[plot ? 0 : 1], row.elapsed_ms);
        if (!elapsed.isEmpty())
            return elapsed;
        if (plot) {
            qint64 count = 0;
            if (!integer(fields[1], count))
                return QStringLiteral("a count that is no whole number");
            if (count < std::numeric_limits<qint32>::min()
                || count > std::numeric_limits<qint32>::max())
                return QStringLiteral("a count beyond \u00b12147483647");
            // Plot data holds only the count as shown, so it serves as the raw count too, and its
            // offset is zero.
            row.raw = qint32(count);
            row.shown = count;
            row.event.clear();
            return {};
        }
        const bool hasEvent = m_layout.fields == 6 && !fields[5].empty();
        // Only all three empty makes an event row; if just some are empty, the number checks below
        // report the row.
        if (fields[2].empty() && fields[3].empty() && fields[4].empty()) {
            if (!hasEvent)
                return m_layout.fields == 6 ? QStringLiteral("neither a count nor an event")
                                            : QStringLiteral("no count");
            row.event = QString::fromUtf8(fields[5].data(), qsizetype(fields[5].size()));
            return {};
        }
        if (hasEvent)
            return QStringLiteral("a count and an event in one row");
        qint64 raw = 0;
        if (!integer(fields[2], raw))
            return QStringLiteral("a raw count that is no whole number");
        if (raw < std::numeric_limits<qint32>::min() || raw > std::numeric_limits<qint32>::max())
            return QStringLiteral("a raw count beyond \u00b12147483647");
        if (!integer(fields[3], row.shown))
            return QStringLiteral("a count that is no whole number");
        // A count as shown is the detector's count less a zero offset that was a count
        // too: no writer makes one beyond what 32 bits hold.
        if (row.shown < std::numeric_limits<qint32>::min()
            || row.shown > std::numeric_limits<qint32>::max())
            return QStringLiteral("a count beyond \u00b12147483647");
        // The temperature must read fully as a number, but its value is dropped.
        double temperature = 0.0;
        const auto [end, error]
            = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), temperature);
        if (fields[4].empty() || error != std::errc() || end != fields[4].data() + fields[4].size())
            return QStringLiteral("a temperature that is no number");
        row.raw = qint32(raw);
        row.event.clear();
        return {};
    }

    // True only when the whole text is a decimal integer that fits 64 bits; from_chars refuses a
    // leading plus sign or spaces, and trailing characters fail the end check.
    static bool integer(std::string_view text, qint64 &value)
    {
        const char *begin = text.data();
        const char *end = begin + text.size();
        const auto [stop, error] = std::from_chars(begin, end, value);
        return !text.empty() && error == std::errc() && stop == end;
    }

    // "12.345" seconds, at most three decimals, within the 49.7 days a reading holds.
    static QString elapsedMs(std::string_view text, quint32 &ms)
    {
        const size_t dot = text.find('.');
        const std::string_view whole = text.substr(0, dot);
        const std::string_view decimals
            = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        quint64 seconds = 0;
        const auto [stop, error]
            = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
        if (whole.empty() || error != std::errc() || stop != whole.data() + whole.size()
            || decimals.size() > 3 || (dot != std::string_view::npos && decimals.empty()))
            return QStringLiteral("an elapsed time that is no number of seconds with up to "
                                  "three decimals");
        // Pads the decimals to three digits, so 12.3 becomes 12 s and 300 ms, 12300 ms in all; a
        // non-digit after the dot fails here.
        quint64 fraction = 0;
        for (size_t i = 0; i < 3; ++i) {
            const char digit = i < decimals.size() ? decimals[i] : '0';
            if (digit < '0' || digit > '9')
                return QStringLiteral("an elapsed time that is no number of seconds with up "
                                      "to three decimals");
            fraction = fraction * 10 + quint64(digit - '0');
        }
        // Checked before multiplying so seconds * 1000 cannot overflow; 4294967 s passes, and the
        // total check then refuses 4294967.296 s and above.
        if (seconds > std::numeric_limits<quint32>::max() / 1000)
            return QStringLiteral("an elapsed time beyond 49 days");
        const quint64 total = seconds * 1000 + fraction;
        if (total > std::numeric_limits<quint32>::max())
            return QStringLiteral("an elapsed time beyond 49 days");
        ms = quint32(total);
        return {};
    }

    Layout m_layout;
};

// What one chunk of the file gives; its readings go straight into the recording's
// arrays from `base` on.
struct ChunkResult
{
    qsizetype readings = 0;
    std::vector<Recording::Event> events;
    std::vector<Recording::Problem> problems;
    qint64 problem_count = 0;
    // Indices here count from the chunk's own first reading; read() adds the readings of the
    // chunks before.
    std::vector<Recording::OffsetChange> offsets;
    // Covers only this chunk's readings; the step from one chunk to the next is checked in read().
    bool ordered = true;
    bool stopped = false;
};

// A slice of the body that starts at a line's start. Its base is the number of lines in all chunks
// before it, the first slot of the recording's arrays it may write.
struct Chunk
{
    std::string_view bytes;
    // The file's line number of its first line.
    qint64 first_line = 1;
    qint64 lines = 0;
    qsizetype base = 0;
};

QString shownRow(std::string_view line)
{
    const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
    return text.size() > SHOWN_ROW ? text.left(SHOWN_ROW) + QStringLiteral("\u2026") : text;
}

// Visits each line with its offset in `bytes` and whether a line end follows it, until
// a visit returns false.
template <typename Visit> bool forEachLine(std::string_view bytes, Visit visit)
{
    // No empty last line follows a final newline: at then equals the size and the loop ends. So
    // a\nb\n visits a and b, and a\nb visits b with no line end.
    size_t at = 0;
    while (at < bytes.size()) {
        const void *found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        const size_t end
            = found ? size_t(static_cast<const char *>(found) - bytes.data()) : bytes.size();
        if (!visit(bytes.substr(at, end - at), at, found != nullptr))
            return false;
        at = end + 1;
    }
    return true;
}

// Counts lines the way forEachLine visits them, so the count matches the lines parseChunk walks
// and each line has a slot.
qint64 countLines(std::string_view bytes)
{
    qint64 lines = 0;
    forEachLine(bytes, [&lines](std::string_view, size_t, bool) {
        ++lines;
        return true;
    });
    return lines;
}

// Parses one chunk's lines in order; elapsed and raw point at the chunk's base, and each line that
// is a reading takes the next slot, so a chunk never uses more slots than it has lines.
void parseChunk(const Chunk &chunk, const Layout &layout, quint32 *elapsed, qint32 *raw,
    bool lastOfFile, ChunkResult &result, const std::function<void(size_t)> &advance,
    std::stop_token stop)
{
    const RowParser parser(layout);
    Parsed row;
    qint64 line = chunk.first_line;
    // Starts empty, so the chunk's first reading always opens an offset change; read() drops it
    // when it equals the previous chunk's last offset.
    std::optional<qint64> offset;
    quint32 previous = 0;
    size_t reported = 0;
    forEachLine(chunk.bytes, [&](std::string_view text, size_t at, bool ended) {
        // The stop token is looked at, and progress reported, at most once per STEP_BYTES, at a
        // line's start; each report gives the bytes since the last one.
        if (at - reported >= STEP_BYTES) {
            if (stop.stop_requested()) {
                result.stopped = true;
                return false;
            }
            advance(at - reported);
            reported = at;
        }
        const std::string_view content = withoutLineEnd(text);
        QString reason = parser.parse(content, row);
        // Every writer ends every row: without its line end the row may be cut short
        // anywhere, its last number included.
        if (!ended && lastOfFile)
            reason = reason.isEmpty() ? QStringLiteral("a last row without its line end, cut short")
                                      : QStringLiteral("a last row cut short: ") + reason;
        // Problems past KEPT_PROBLEMS are counted but not kept, so problem_count can exceed the
        // list.
        if (!reason.isEmpty()) {
            if (qsizetype(result.problems.size()) < Recording::KEPT_PROBLEMS)
                result.problems.push_back({ line, shownRow(content), reason });
            ++result.problem_count;
        } else if (!row.event.isEmpty()) {
            // An event holds how many of this chunk's readings came before it; problem rows
            // neither add a reading nor move this count.
            result.events.push_back({ row.elapsed_ms, row.event, line, result.readings });
        } else {
            const qsizetype index = result.readings++;
            if (index > 0 && row.elapsed_ms < previous)
                result.ordered = false;
            previous = row.elapsed_ms;
            elapsed[index] = row.elapsed_ms;
            raw[index] = row.raw;
            // The zero offset of this reading: raw 1500 shown as 1200 gives 300. A change is
            // recorded only when it differs from the last reading's.
            const qint64 now = qint64(row.raw) - row.shown;
            if (!offset || *offset != now)
                result.offsets.push_back({ index, now });
            offset = now;
        }
        ++line;
        return true;
    });
    // Reports the bytes left after the last report, stopped or not, so the chunk's reports add up
    // to its size.
    advance(chunk.bytes.size() - reported);
}

// Tries an exact CSV header first, then the text layouts from most fields to fewest, each needing
// exactly fields minus one tabs and a row that parses; a line with five tabs can only be a
// six-field row.
std::optional<Layout> layoutOf(std::string_view first)
{
    const std::string_view line = withoutLineEnd(first);
    if (line == RECORDING_HEADER)
        return Layout { Form::RecordingCsv, ',', 6, true };
    if (line == OLD_RECORDING_HEADER)
        return Layout { Form::RecordingCsv, ',', 5, true };
    if (line == PLOT_HEADER)
        return Layout { Form::PlotCsv, ',', 2, true };
    // Text files have no header: the first row tells.
    const auto tabs = std::count(line.begin(), line.end(), '\t');
    for (const Layout layout : { Layout { Form::RecordingText, '\t', 6, false },
             Layout { Form::RecordingText, '\t', 5, false },
             Layout { Form::PlotText, '\t', 2, false } }) {
        Parsed row;
        if (tabs == layout.fields - 1 && RowParser(layout).parse(line, row).isEmpty())
            return layout;
    }
    return std::nullopt;
}

// Cuts the body into up to MAX_THREADS chunks of about equal size, each ending just after a line
// end so no line is split. With four threads a 16 MiB body aims at 4, 8 and 12 MiB, and each cut
// moves past the next newline.
std::vector<Chunk> chunksOf(std::string_view body, qint64 first_line)
{
    // hardware_concurrency reports 0 when unknown; the clamp makes that one thread.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS);
    if (qint64(body.size()) < PARALLEL_FROM_BYTES)
        threads = 1;
    std::vector<Chunk> chunks;
    size_t start = 0;
    for (unsigned t = 0; t < threads && start < body.size(); ++t) {
        size_t end = t + 1 == threads ? body.size() : body.size() / threads * (t + 1);
        // When an earlier cut ran past this target, as after a very long line, the search starts
        // from that cut instead.
        if (end < start)
            end = start;
        // Searching from end - 1 leaves a cut that already sits just after a newline where it is.
        const size_t newline = body.find('\n', end == 0 ? 0 : end - 1);
        // With no newline after the target the chunk runs to the end, and the loop stops once
        // start reaches the body's size.
        end = t + 1 == threads || newline == std::string_view::npos ? body.size() : newline + 1;
        chunks.push_back({ body.substr(start, end - start), 0, 0, 0 });
        start = end;
    }
    std::vector<std::thread> counters;
    for (Chunk &chunk : chunks)
        counters.emplace_back([&chunk] { chunk.lines = countLines(chunk.bytes); });
    for (std::thread &counter : counters)
        counter.join();
    qint64 line = first_line;
    qsizetype base = 0;
    for (Chunk &chunk : chunks) {
        chunk.first_line = line;
        chunk.base = base;
        line += chunk.lines;
        base += qsizetype(chunk.lines);
    }
    return chunks;
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

std::optional<Recording> RecordingReader::read(
    const QString &path, const Progress &progress, std::stop_token stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileAccessError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    if (size == 0)
        throw RecordingFormatError(QStringLiteral("%1 is empty: no recording.").arg(nameOf(path)));
    // The mapping belongs to file and ends with it, so views into these bytes, the chunks'
    // included, are used only within this call; events and problems copy their text into QStrings.
    const uchar *mapped = file.map(0, size);
    if (!mapped)
        throw FileAccessError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const std::string_view bytes(reinterpret_cast<const char *>(mapped), size_t(size));

    // With no newline at all, the whole file is the first line.
    const size_t firstEnd = std::min(bytes.find('\n'), bytes.size());
    const std::string_view first = bytes.substr(0, firstEnd);
    // A NUL byte in the first line marks a file that is not text, refused before any layout is
    // tried.
    const std::optional<Layout> layout
        = first.find('\0') == std::string_view::npos ? layoutOf(first) : std::nullopt;
    if (!layout)
        throw RecordingFormatError(
            QStringLiteral("%1, line 1: not a recording: neither a recording's header nor "
                           "its row: \u201c%2\u201d")
                .arg(nameOf(path), shownRow(withoutLineEnd(first))));
    // Text files have no header, so their first line is parsed again as the first row; min()
    // covers a file that is only a header with no line end.
    const size_t bodyStart = layout->header ? std::min(firstEnd + 1, bytes.size()) : 0;
    std::vector<Chunk> chunks = chunksOf(bytes.substr(bodyStart), layout->header ? 2 : 1);

    Recording recording;
    recording.m_form = layout->form;
    qsizetype lines = 0;
    for (const Chunk &chunk : chunks)
        lines += qsizetype(chunk.lines);
    // Sized to all lines, an upper bound on readings, so each chunk's slots from base to base +
    // lines lie inside the arrays and no two threads share one.
    recording.m_elapsed.resize(size_t(lines));
    recording.m_raw.resize(size_t(lines));

    // One report at a time, each with all the bytes done so far.
    std::mutex reporting;
    qint64 done = 0;
    // Adds a chunk's new bytes to the shared total under the mutex, then reports that total as a
    // share of the whole file.
    const auto advance = [&](size_t bytesDone) {
        const std::lock_guard lock(reporting);
        done += qint64(bytesDone);
        if (progress)
            progress(double(done) / double(size));
    };
    std::vector<ChunkResult> results(chunks.size());
    {
        std::vector<std::jthread> parsers;
        for (size_t c = 0; c < chunks.size(); ++c)
            parsers.emplace_back([&, c] {
                parseChunk(chunks[c], *layout, recording.m_elapsed.data() + chunks[c].base,
                    recording.m_raw.data() + chunks[c].base, c + 1 == chunks.size(), results[c],
                    advance, stop);
            });
    }
    // A stop seen by any chunk drops the whole recording, even when others finished.
    if (std::any_of(results.begin(), results.end(), [](const auto &r) { return r.stopped; }))
        return std::nullopt;

    // Each chunk's readings follow the previous chunk's, its offset changes and events
    // numbered from there.
    qsizetype readings = 0;
    for (size_t c = 0; c < chunks.size(); ++c) {
        ChunkResult &result = results[c];
        // Moves this chunk's readings to just after the previous chunk's; memmove, as the ranges
        // can overlap. Chunk 0 with 100 lines and 97 readings moves chunk 1's readings from slot
        // 100 to slot 97.
        if (readings != chunks[c].base) {
            std::memmove(recording.m_elapsed.data() + readings,
                recording.m_elapsed.data() + chunks[c].base,
                size_t(result.readings) * sizeof(quint32));
            std::memmove(recording.m_raw.data() + readings, recording.m_raw.data() + chunks[c].base,
                size_t(result.readings) * sizeof(qint32));
        }
        // Compares this chunk's first reading, now at readings, with the last reading of the
        // chunks before it.
        if (c > 0 && result.readings > 0 && readings > 0
            && recording.m_elapsed[size_t(readings)] < recording.m_elapsed[size_t(readings - 1)])
            recording.m_ordered = false;
        recording.m_ordered = recording.m_ordered && result.ordered;
        for (const Recording::OffsetChange &change : result.offsets) {
            // A change equal to the last one kept is dropped, so changes stay only where the
            // offset really changes.
            if (recording.m_offsets.empty() || recording.m_offsets.back().offset != change.offset)
                recording.m_offsets.push_back({ change.first + readings, change.offset });
        }
        for (Recording::Event &event : result.events) {
            event.readings_before += readings;
            recording.m_events.push_back(std::move(event));
        }
        // Chunks are in file order, so the problems kept are the file's first KEPT_PROBLEMS.
        for (Recording::Problem &problem : result.problems) {
            if (qsizetype(recording.m_problems.size()) < Recording::KEPT_PROBLEMS)
                recording.m_problems.push_back(std::move(problem));
        }
        recording.m_problem_count += result.problem_count;
        readings += result.readings;
    }
    // Drops the slots that event and problem rows left unused.
    recording.m_elapsed.resize(size_t(readings));
    recording.m_raw.resize(size_t(readings));
    // The baselines come from the event rows, so they are read once all events are merged.
    recording.readBaselines();
    return recording;
}
