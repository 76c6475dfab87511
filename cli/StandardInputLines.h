#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

// The lines of the tool's standard input as they come, read by the event loop without
// ever blocking it. A line longer than MAX_LINE_BYTES is cut there, so that input
// without line ends cannot grow memory.
class StandardInputLines : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MAX_LINE_BYTES = 1000;

    explicit StandardInputLines(QObject *parent = nullptr);

    // While paused, standard input is not read; lines already read still come.
    void setPaused(bool paused);

signals:
    // One line without its line end (LF or CR LF), decoded as UTF-8.
    void line(const QString &text);
    // Standard input has ended; a last line without a line end came before.
    void ended();

private:
    void _read();
    void _takeLines();
    void _emitLine(QByteArray bytes);
    void _end();

    QSocketNotifier m_notifier;
    QByteArray m_pending;
    // The rest of a line already cut at its length limit is skipped.
    bool m_skipping = false;
    bool m_ended = false;
};
