#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the pipe. A signal handler can reach nothing but globals, so this
// one descriptor is global; it is set before the handlers are installed and cleared
// after they are removed.
std::atomic_int signalPipe = -1;

extern "C" void onTerminationSignal(int signal_number)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal_number);
    // A full pipe already holds a request to stop; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe.load(), &byte, 1);
    errno = savedErrno;
}

void install(int signal_number, struct sigaction &previous)
{
    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, &previous);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot watch for Ctrl-C");
    signalPipe = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::_readPipe);
    install(SIGINT, m_previousInterrupt);
    install(SIGTERM, m_previousTerminate);
}

TerminationSignals::~TerminationSignals()
{
    ::sigaction(SIGINT, &m_previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &m_previousTerminate, nullptr);
    signalPipe = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignals::_readPipe()
{
    char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        emit received(static_cast<unsigned char>(byte));
}
