#pragma once

#include <QtGlobal>

// Asks the processor to fetch `bytes` bytes from `begin` on, a cache line at a time.
inline void prefetch_bytes(const void *begin, qsizetype bytes)
{
    constexpr qsizetype line = 64;
    const auto *address = static_cast<const char *>(begin);
    for (qsizetype offset = 0; offset < bytes; offset += line)
        __builtin_prefetch(address + offset);
    __builtin_prefetch(address + bytes - 1);
}
