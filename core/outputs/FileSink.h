#pragma once

#include "DataFormats.h"
#include "RowSink.h"
#include "outputs/RecordingFile.h"

// The rows in a recording file, in the form the file's suffix names, written and synced
// a few times a second. The file is opened without following a symbolic link: a link,
// even one that leads nowhere, is a file that exists.
class FileSink : public RowSink
{
public:
    // Creates the file and writes the header of a ".csv" file. Throws FileAccessError
    // when something exists at the path and `overwrite` is not given, or when the file
    // cannot be made; with `overwrite`, a link is replaced, not what it leads to.
    FileSink(const QString &path, bool overwrite);

    QString name() const override { return m_file.path(); }
    qsizetype write(std::span<const ReadingRow> rows) override;
    std::chrono::milliseconds gatherTime() const override;

private:
    const DataFormat m_format;
    RecordingFile m_file;
};
