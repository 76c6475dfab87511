#pragma once

#include "Invocation.h"
#include "outputs/RowSink.h"

#include <QByteArray>

#include <memory>
#include <mutex>

// The rows on standard output, with the shell's line ends so that they feed other
// programs directly: CSV with a header, or one JSON object per line, the readings
// numbered from 1. With several detectors, each has a sink of its own, and its JSON
// lines start with its name: {"detector": "SIPM-A1-1042", "seq": 1, ...}.
// Each write sends as many rows as a pipe takes whole or not at all, so that giving up
// on a consumer that takes nothing never tears a row.
class StandardOutputSink : public RowSink
{
public:
    // Throws std::system_error when it cannot make the pipe that cancel() writes to.
    // Sinks of several detectors share standard output and take turns through `turn`, so
    // that none waits in a write another's wake-up cannot end.
    explicit StandardOutputSink(Invocation::Format format, const QString &detector = {},
        std::shared_ptr<std::mutex> turn = nullptr);
    ~StandardOutputSink() override;

    StandardOutputSink(const StandardOutputSink &) = delete;
    StandardOutputSink &operator=(const StandardOutputSink &) = delete;

    QString name() const override;
    bool begin() override;
    qsizetype write(std::span<const ReadingRow> rows) override;
    void cancel() override;

private:
    void _appendLine(QByteArray &bytes, const ReadingRow &row) const;
    // Writes the lines in m_lines; false when cancelled.
    bool _send();

    const Invocation::Format m_format;
    // What replaces the opening "{" of each JSON object: empty, or "{"detector": "…", ".
    const QByteArray m_objectStart;
    // Readings written so far.
    QByteArray m_lines;
    const std::shared_ptr<std::mutex> m_turn;
    // Readable once cancelled.
    int m_wake[2] = { -1, -1 };
};
