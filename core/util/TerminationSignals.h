#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal in the event loop of the thread that made
// this object, so that a measurement can end cleanly: the handler only writes the
// signal's number into a pipe, which a socket notifier watches. While it lives, the
// two signals no longer end the process. One object at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Throws std::system_error when it cannot make its pipe.
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts the earlier handlers back.
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

signals:
    void received(int signal_number);

private:
    void _readPipe();

    int m_pipe[2] = { -1, -1 };
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previousInterrupt
    {
    };
    struct sigaction m_previousTerminate
    {
    };
};
