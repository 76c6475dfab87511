#pragma once

#include "SerialPortEntry.h"
#include "TavrinDeviceDetails.h"
#include "measurement/DetectorSettings.h"

#include <QActionGroup>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <optional>

class DeviceMap;
class MainToolBar;

// Turns the toolbar's controls into requests, runs the device search and shows the
// connected detector's settings on the toolbar.
//
// The search runs on a thread of the presenter's own, so the window stays live
// while slow ports time out; the search and connect actions are off meanwhile. A
// search asked for while one runs is not started beside it: one more search runs
// when the current one returns, and only its result is shown.
class ToolBarPresenter : public QObject
{
    Q_OBJECT

public:
    ToolBarPresenter(MainToolBar *view, PortLister lister, QObject *parent = nullptr);
    // Waits for a running search.
    ~ToolBarPresenter() override;

    bool isSearching() const { return m_searching; }
    // The device chosen in the address box, if any.
    std::optional<TavrinDeviceDetails> currentDevice() const;

    MainToolBar *const view;

    // The action that connects the chosen detector beside those connected; it is
    // shown only while one is connected and another one found is not, and the address
    // box then offers those not connected.
    void setConnectAnotherAction(QAction *action);
    // The detectors connected ("SIPM-A1-1042"), in every tab.
    void setConnectedDetectors(const QStringList &names);
    // The toolbar as it stands for the detector whose tab is in front: connected or
    // not, running or not, and its settings, without writing any of it to a detector.
    void showDetector(bool connected, bool running, const DetectorSettings &settings);

public slots:
    void findDevices();
    void connectClicked(bool connected);
    void connectToPd();
    void zeroTriggered();
    void finishZeroing(int baseline);
    void setBaseline(int baseline);
    void setTempComp(bool enabled);
    void setPrecision(int precision);
    // Shows a setting the detector holds ("baseline", "tcomp" or "precision") without
    // writing it back to the detector.
    void showDetectorSetting(const QString &setting, int value);
    void precisionChanged(int index);
    void connectionError();
    void disconnectFromSipm();
    void resetActions();
    void setEnabled(bool enabled);
    void updateTheme();

signals:
    void baseline_signal(int baseline);
    void connect_signal(const QString &port);
    void disconnect_signal();
    void precision_signal(int precision);
    void run_signal(bool run);
    void temp_comp_signal(bool enabled);
    void zero_signal();
    // A search has ended and its devices are listed (after a failed search the
    // list stays as it was). A single device found starts connecting right after.
    void search_finished();
    // Connect this detector as well, in a tab of its own.
    void connect_another_signal(const TavrinDeviceDetails &device);

private:
    struct SearchOutcome;

    void _connectView();
    void _startSearch();
    void _searchReturned(const SearchOutcome &outcome);
    void _endSearch(const SearchOutcome &outcome);
    void _listDevices(const DeviceMap &devices);
    void _setViewEnabled(bool enabled);
    void _offerAnother();

    PortLister m_lister;
    QAction *m_another = nullptr;
    QStringList m_connected;
    bool m_searching = false;
    bool m_search_again = false;
    // The whole toolbar is held off (while zeroing); a search must not turn the
    // connect action back on.
    bool m_held_off = false;
    // Holds the search and connect actions off while a search runs. Whatever the
    // view sets on them meanwhile is kept and takes effect when the group is enabled
    // again.
    QActionGroup m_search_lock { nullptr };
    QThreadPool m_pool;
};
