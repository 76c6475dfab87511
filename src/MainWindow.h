#pragma once

#include <QMainWindow>

class PortSource;
class QLabel;

// The console's main window. For now it shows the photodetectors that the first
// device search finds; the console views move in with their own work.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(PortSource &ports, QWidget *parent = nullptr);

private:
    void findDevices();

    PortSource &m_ports;
    QLabel *m_devices = nullptr;
};
