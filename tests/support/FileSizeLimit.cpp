/*
 * Saves the current file-size limit and SIGXFSZ handler, lowers the soft limit while the object
 * lives, and restores both when it is destroyed.
 */
#include "FileSizeLimit.h"

#include <csignal>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
    : m_handler(std::signal(SIGXFSZ, SIG_IGN))
{
    // m_valid turns false if either reading or lowering the limit fails.
    m_valid = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
    rlimit lowered = m_saved;
    lowered.rlim_cur = bytes;
    m_valid = m_valid && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
}
