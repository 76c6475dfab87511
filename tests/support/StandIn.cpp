/*
 * withSerial sets only the serial number in a default identity; countReplies numbers its replies
 * consecutively, so first 7 and count 3 give reads 7, 8, 9.
 */
#include "StandIn.h"

std::unique_ptr<VirtualPhotodetector> StandIn::withSerial(qint64 serial_number)
{
    VirtualPhotodetector::Identity identity;
    identity.serialNumber = serial_number;
    return std::make_unique<VirtualPhotodetector>(identity);
}

QStringList StandIn::countReplies(int first, int count)
{
    QStringList replies;
    replies.reserve(count);
    for (int i = 0; i < count; ++i)
        replies << QStringLiteral("<read %1>").arg(first + i);
    return replies;
}
