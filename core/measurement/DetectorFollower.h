#pragma once

#include "ErrorInfo.h"
#include "SerialPortEntry.h"
#include "TavrinDeviceDetails.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <optional>

class DeviceMap;

// Follows one photodetector while it is away: searches the ports (USB ids and the
// extra ports) every SEARCH_INTERVAL on a thread of its own until a detector with the
// same product id and serial number answers, on whatever port it now has, or the time
// runs out. Another detector is never taken for it.
//
// Lives in a thread with an event loop; its signals come there.
class DetectorFollower : public QObject
{
    Q_OBJECT

public:
    // From the end of one search to the start of the next.
    static constexpr std::chrono::milliseconds SEARCH_INTERVAL { 1000 };
    // How long the console waits for a detector unless told otherwise.
    static constexpr std::chrono::minutes DEFAULT_TIMEOUT { 10 };

    explicit DetectorFollower(PortLister lister = system_ports, QObject *parent = nullptr);
    // Waits for a search under way.
    ~DetectorFollower() override;

    // "SIPM-A1-1042": the product id and serial number, as the console names a detector.
    static QString nameOf(const TavrinDeviceDetails &detector);

    void setPortLister(PortLister lister);
    // Searches this one port only, whatever the lister and the extra ports hold: the
    // port the user named is the only one the detector is looked for at.
    void setOnlyPort(const QString &port);
    // Starts following the detector, or follows another one instead, for at most timeout.
    void follow(const TavrinDeviceDetails &detector, std::chrono::milliseconds timeout);
    // Ends the following without a signal.
    void stop();
    bool isFollowing() const { return m_wanted.has_value(); }

signals:
    // The detector answers at detector.address(); the following has ended.
    void found(const TavrinDeviceDetails &detector);
    // The time ran out; the following has ended.
    void gave_up();

private:
    void _search();
    void _searchReturned(const DeviceMap &devices);
    void _giveUp();

    PortLister m_lister;
    std::optional<QString> m_onlyPort;
    std::optional<TavrinDeviceDetails> m_wanted;
    // A search started for an earlier following is not this one's answer.
    quint64 m_following = 0;
    bool m_searching = false;
    QTimer m_next_search;
    QTimer m_deadline;
    QThreadPool m_pool;
};
