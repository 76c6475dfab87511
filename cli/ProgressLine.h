#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

class RowWriter;

// One line on standard error, redrawn in place a few times a second, that shows how
// far a reading has come: the rows written, their rate, the time since the start, and
// where they go.
class ProgressLine : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds INTERVAL { 500 };

    // Only a terminal shows a line redrawn in place, and rows shown on that terminal
    // would run through it.
    static bool wanted(bool rowsToStandardOutput);

    explicit ProgressLine(const RowWriter &writer, QObject *parent = nullptr);

    void start();
    // Shows the last state and ends the line, so that what follows has a line of its own.
    void finish();

private:
    QString _text() const;
    QByteArray _line() const;
    void _show();

    const RowWriter &m_writer;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
