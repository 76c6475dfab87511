#pragma once

#include "Version.h"

#include <QString>

// The console's own version, held once.
inline constexpr const char *PROGRAM_VERSION_TEXT = "1.0.0";

inline Version programVersion()
{
    return Version::parse(QString::fromLatin1(PROGRAM_VERSION_TEXT));
}
