#pragma once

#include <QByteArray>

// A pseudo-terminal pair, 200 columns wide: a child process given the slave side as a
// descriptor writes to a terminal, and the test reads what it showed from the master.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_slave >= 0; }
    int slave() const { return m_slave; }
    // Everything shown so far; reading it keeps the terminal from filling up.
    QByteArray shown();

private:
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_shown;
};
