#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The open file of one recording. Every append hands its whole lines to the operating
// system in one write call and syncs them to the disk, and a failed append cuts the
// file back to the lines appended before it, so that the file only ever ends after a
// complete line.
class RecordingFile
{
public:
    // Creates the file, or truncates an existing one. FileAccessError when it cannot.
    explicit RecordingFile(const QString &path);
    // Takes over `descriptor`, the file at `path` opened for writing by the caller, who
    // chose how to open it; closes it in the end.
    RecordingFile(const QString &path, int descriptor);

    RecordingFile(const RecordingFile &) = delete;
    RecordingFile &operator=(const RecordingFile &) = delete;

    QString path() const { return m_path; }

    // Throws FileAccessError when writing or syncing fails, and when the file is no
    // longer found at its path: an open file whose folder was removed still takes
    // every write, only to vanish when it is closed.
    void append(const QByteArray &lines);

private:
    void checkStillThere() const;
    void write(const QByteArray &lines);
    void sync();
    void cutBackToLastAppend();

    QString m_path;
    QFile m_file;
    // Bytes of whole appended lines so far.
    qint64 m_complete = 0;
};
