#pragma once

#include <QJsonObject>
#include <QSize>

// The GUI thread's work for readings fed to the real console presenter at a steady
// rate with the plot at one data length, redraws and read-outs included; then the
// crosshair, a change of length, zeroing and saving the full buffer.
class ReadingBench
{
public:
    struct Options
    {
        int length = 1000;
        QSize plotSize { 1000, 500 };
        double rate = 10000;
        double seconds = 5;
    };

    explicit ReadingBench(const Options &options);

    QJsonObject run();

private:
    const Options m_options;
};
