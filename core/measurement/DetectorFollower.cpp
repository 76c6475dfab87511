/*
 * Searches repeatedly for a detector that went away until one with the same product id and serial
 * number turns up or the deadline passes, then emits found or gave_up. Each search runs in a pool
 * of one thread. follow() and stop() advance a counter, so a search that returns for an earlier
 * following is ignored, or is replaced by a fresh search while something is still followed.
 */
#include "DetectorFollower.h"

#include "DeviceMap.h"
#include "find_devices.h"
#include "util/LoggingFunctions.h"
#include "util/Worker.h"

#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcFollower, "src.models.DetectorFollower")

bool sameDetector(const TavrinDeviceDetails &a, const TavrinDeviceDetails &b)
{
    return a.product_id() == b.product_id() && a.serial_no() == b.serial_no();
}

} // namespace

DetectorFollower::DetectorFollower(PortLister lister, QObject *parent)
    : QObject(parent)
    , m_lister(std::move(lister))
{
    m_pool.setMaxThreadCount(1);
    m_next_search.setSingleShot(true);
    m_next_search.setInterval(SEARCH_INTERVAL);
    connect(&m_next_search, &QTimer::timeout, this, &DetectorFollower::_search);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &DetectorFollower::_giveUp);
}

DetectorFollower::~DetectorFollower()
{
    // This waits for a search still running, because its finished handler uses this object.
    m_pool.waitForDone();
}

QString DetectorFollower::nameOf(const TavrinDeviceDetails &detector)
{
    return QStringLiteral("%1-%2").arg(detector.product_id()).arg(detector.serial_no());
}

void DetectorFollower::setPortLister(PortLister lister)
{
    m_lister = std::move(lister);
}

void DetectorFollower::setOnlyPort(const QString &port)
{
    m_onlyPort = port;
}

void DetectorFollower::follow(
    const TavrinDeviceDetails &detector, std::chrono::milliseconds timeout)
{
    log_message(lcFollower(),
        QStringLiteral("Searching for %1 for up to %2 s")
            .arg(nameOf(detector))
            .arg(static_cast<double>(timeout.count()) / 1000.0));
    m_wanted = detector;
    ++m_following;
    // A negative timeout counts as zero, so the deadline fires on the next pass of the event loop.
    m_deadline.start(std::max(timeout, std::chrono::milliseconds(0)));
    // A search still under way for an earlier following starts the next one when it
    // returns; two searches never open the same ports at once.
    if (!m_searching)
        _search();
}

void DetectorFollower::stop()
{
    m_wanted.reset();
    // Advancing the counter here too means a search still running for the stopped following
    // returns to nothing.
    ++m_following;
    m_next_search.stop();
    m_deadline.stop();
}

void DetectorFollower::_search()
{
    m_searching = true;
    const auto devices = std::make_shared<DeviceMap>();
    // The lister and port are copied, so a change made after the search starts applies only to the
    // next search.
    const auto task = std::make_shared<Worker>([lister = m_lister, only = m_onlyPort, devices] {
        *devices = only ? find_sipm_at(*only) : find_sipms(lister);
    });
    const quint64 following = m_following;
    connect(task->signalObject(), &WorkerSignals::error, this,
        [](const ErrorInfo &error) { log_traceback(lcFollower(), error); });
    connect(task->signalObject(), &WorkerSignals::finished, this, [this, devices, following] {
        m_searching = false;
        if (following == m_following)
            _searchReturned(*devices);
        else if (isFollowing())
            _search();
    });
    startTask(m_pool, task);
}

void DetectorFollower::_searchReturned(const DeviceMap &devices)
{
    for (const TavrinDeviceDetails &device : devices.values()) {
        // The match is on product id and serial number, not on port, so the detector may come back
        // at another address.
        if (!sameDetector(device, *m_wanted)) {
            log_debug(lcFollower(),
                QStringLiteral("%1 at %2 is not %3")
                    .arg(nameOf(device), device.address(), nameOf(*m_wanted)));
            continue;
        }
        log_message(
            lcFollower(), QStringLiteral("Found %1 at %2").arg(nameOf(device), device.address()));
        // stop() runs before found is emitted, so a handler that calls follow() again starts with
        // clean timers.
        stop();
        emit found(device);
        return;
    }
    // When nothing matched, the next search starts after SEARCH_INTERVAL, until the deadline stops
    // the timer.
    m_next_search.start();
}

void DetectorFollower::_giveUp()
{
    log_message(lcFollower(), QStringLiteral("%1 did not come back").arg(nameOf(*m_wanted)));
    stop();
    emit gave_up();
}
