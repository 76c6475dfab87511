/*
 * Runs one peer plot through the same schedule as the console. It reads the length, size, rate and
 * seconds options, builds the plot through the caller's factory, and fills it to its length. It
 * then draws it once and lets pending events run, so the timed part starts from a full, shown
 * plot. A SteadyFeed then drives two callbacks that share count, one reading the sensor and one
 * appending to the plot. Finally it prints the feed's figures with length, redraws a second and
 * peak memory as one JSON line.
 */
#include "PeerRun.h"

#include "ProcessMemory.h"
#include "SimulatedSensor.h"
#include "SteadyFeed.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QJsonDocument>

#include <cstdio>

int run_peer(int argc, char **argv, const QString &description, const PeerPlotFactory &makePlot)
{
    // Offscreen unless the caller set a platform, so the peer runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("length"), QStringLiteral("Points on the plot."), QStringLiteral("n"),
            QStringLiteral("1000") },
        { QStringLiteral("size"), QStringLiteral("Plot size."), QStringLiteral("WxH"),
            QStringLiteral("1000x500") },
        { QStringLiteral("rate"), QStringLiteral("Readings per second."), QStringLiteral("r"),
            QStringLiteral("10000") },
        { QStringLiteral("seconds"), QStringLiteral("Seconds of readings."), QStringLiteral("s"),
            QStringLiteral("5") },
    });
    parser.process(app);
    const int length = parser.value(QStringLiteral("length")).toInt();
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    // Two points are the least plot there is, and the size must split on 'x' into exactly two
    // parts; otherwise the exit status is 2.
    if (length < 2 || size.size() != 2) {
        std::fprintf(stderr, "%s: bad --length or --size\n",
            qPrintable(QCoreApplication::applicationName()));
        return 2;
    }

    const std::unique_ptr<PeerPlot> plot
        = makePlot(length, QSize(size[0].toInt(), size[1].toInt()));
    SimulatedSensor sensor;
    for (int index = 0; index < length; ++index)
        plot->append(sensor.count());
    plot->redraw();
    // Lets the first show and paint finish before the feed is timed.
    QCoreApplication::processEvents();

    SteadyFeed feed(parser.value(QStringLiteral("rate")).toDouble(),
        parser.value(QStringLiteral("seconds")).toDouble());
    // The initial redraw is left out of the rate by counting from here.
    const int redrawsBefore = plot->redraws();
    int count = 0;
    // The sensor read and the plot append are passed as separate steps, joined only through count.
    feed.run([&] { count = sensor.count(); }, [&] { plot->append(count); });

    QJsonObject result = feed.figures();
    result.insert(QStringLiteral("length"), length);
    result.insert(
        QStringLiteral("redraws_per_s"), (plot->redraws() - redrawsBefore) / feed.elapsedSeconds());
    result.insert(QStringLiteral("peak_rss_mb"), ProcessMemory::peakResidentMb());
    std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
