/*
 * Opens a pseudo-terminal master with its slave side, closes both on destruction, and drains what
 * a child wrote into a growing buffer.
 */
#include "PseudoTerminal.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    // O_NONBLOCK makes shown() stop as soon as nothing is left to read, instead of blocking.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    const winsize size { 24, 200, 0, 0 };
    ::ioctl(m_master, TIOCSWINSZ, &size);
    m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

QByteArray PseudoTerminal::shown()
{
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(m_master, buffer, sizeof buffer)) > 0)
        m_shown.append(buffer, count);
    return m_shown;
}
