// Records 2,000 rows a second, numbered from 0 in the raw count, into the file named
// by its argument, and prints "written N" whenever N rows are known to be on the disk.
// It runs until it is killed.
#include "outputs/ReadingRecorder.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ReadingRecorder recorder;
    recorder.start(QString::fromLocal8Bit(argv[1]));
    QObject::connect(&recorder, &ReadingRecorder::rowsWrittenChanged, [](qint64 rows) {
        std::printf("written %lld\n", static_cast<long long>(rows));
        std::fflush(stdout);
    });

    qint64 next = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&recorder, &next] {
        for (int i = 0; i < 10; ++i, ++next)
            recorder.record(next, next, 20.0 + static_cast<double>(next % 100) / 100.0);
    });
    timer.start();
    return QCoreApplication::exec();
}
