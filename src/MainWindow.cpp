#include "MainWindow.h"

#include "ProgramVersion.h"
#include "find_devices.h"
#include "util/PortSource.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>

MainWindow::MainWindow(PortSource &ports, QWidget *parent)
    : QMainWindow(parent)
    , m_ports(ports)
    , m_devices(new QLabel(this))
{
    setWindowTitle(
        QStringLiteral("Tavrin %1 %2")
            .arg(QApplication::applicationName(), QString::fromLatin1(PROGRAM_VERSION_TEXT)));
    setWindowIcon(QIcon(QStringLiteral(":/tavrin-icon")));
    m_devices->setAlignment(Qt::AlignCenter);
    setCentralWidget(m_devices);
    resize(900, 600);
    findDevices();
    show();
}

void MainWindow::findDevices()
{
    const DeviceMap found = find_sipms(m_ports.lister());
    if (found.isEmpty()) {
        m_devices->setText(tr("No photodetector found."));
        return;
    }
    QStringList lines { tr("Photodetectors found:") };
    for (const auto &[port, details] : found) {
        lines << tr("%1-%2 at %3, firmware %4")
                     .arg(details.product_id(), QString::number(details.serial_no()), port,
                         details.firmware() ? details.firmware()->toString() : tr("unknown"));
    }
    m_devices->setText(lines.join(QLatin1Char('\n')));
}
