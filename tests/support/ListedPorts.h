#pragma once

#include "SerialPortEntry.h"

#include <QStringList>

#include <memory>
#include <mutex>

// The ports a test shows the device search, each listed with the photodetector's USB
// ids; the test may change them while searches run on other threads, as ports come and
// go when a detector is unplugged and plugged in again.
class ListedPorts
{
public:
    explicit ListedPorts(const QStringList &names = {});

    void set(const QStringList &names);
    // Lists the ports set at the time of each call, also after this object is gone.
    PortLister lister() const;

private:
    struct Shared
    {
        std::mutex mutex;
        QStringList names;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
