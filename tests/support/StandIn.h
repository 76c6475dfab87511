#pragma once

#include "VirtualPhotodetector.h"

#include <QStringList>

#include <memory>

// Stand-in detectors on pseudo-terminals as the tests make them.
class StandIn
{
public:
    StandIn() = delete;

    // A stand-in answering with this serial number and otherwise as a new one does.
    static std::unique_ptr<VirtualPhotodetector> withSerial(qint64 serial_number);
    // "<read first>", "<read first + 1>", …: `count` replies whose counts show any
    // reading lost or repeated.
    static QStringList countReplies(int first, int count);
};
