#pragma once

#include <QList>

// USB ids of the maker's instruments, compared as integers.
inline constexpr int TAVRIN_VID = 0x7A1E;
inline constexpr int PHOTODETECTOR_PID = 0x00E1;

inline const QList<int> TAVRIN_VIDS { TAVRIN_VID };
inline const QList<int> PHOTODETECTOR_PIDS { PHOTODETECTOR_PID };
