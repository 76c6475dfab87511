#pragma once

#include <QJsonObject>
#include <QSize>

// Readings through the whole serial path: the measurement task on a pool thread,
// the driver and the serial port, the virtual photodetector answering at once on a
// pseudo-terminal, and the console presenter showing every reading.
class SerialBench
{
public:
    struct Options
    {
        int length = 9999999;
        QSize plotSize { 1000, 500 };
        // How long the end-to-end rate is measured.
        double seconds = 10;
        // How many readings the endurance run takes.
        qint64 readings = 936000;
    };

    explicit SerialBench(const Options &options);

    // Readings per second that reach the read-outs.
    QJsonObject endToEnd();
    // Resident memory at the start and the end of a long run at full speed, and the
    // readings the task emitted against those the console showed.
    QJsonObject endurance();

private:
    const Options m_options;
};
