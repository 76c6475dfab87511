#pragma once

#include <sys/resource.h>

// Lowers the soft limit of the size of files this process writes, so that a write that
// reaches it fails with EFBIG instead of raising SIGXFSZ; restores both when it ends.
// Tests run as root, for whom permission bits never make a write fail; this does.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isValid() const { return m_valid; }

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
    bool m_valid = false;
};
