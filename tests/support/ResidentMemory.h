#pragma once

#include <QtGlobal>

// Resident memory of this process in bytes, from the kernel's own count; -1 when it
// cannot be read.
class ResidentMemory
{
public:
    ResidentMemory() = delete;

    static qint64 bytes();
};
