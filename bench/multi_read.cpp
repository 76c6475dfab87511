// velmora-cli read --all against many stand-in detectors at once, each answering at about a
// real detector's pace, for minutes: per detector the readings it answered against the
// rows in its file (every row numbered by the stand-in, so a gap or a repeat shows), its
// rate, and the tool's CPU time and resident memory.
//   bench_multi_read <velmora-cli> [detectors] [seconds] [reply delay ms]
#include "VirtualPhotodetector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Resident memory of another process, in megabytes of 10^6 bytes; 0 once it is gone.
double residentMbOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() * 1024.0 / 1e6 : 0.0;
}

struct FileCheck
{
    qint64 rows = 0;
    // Numbers missing between the first and the last row, and numbers seen twice.
    qint64 gaps = 0;
    qint64 repeats = 0;
    double firstElapsed = 0.0;
    double lastElapsed = 0.0;
};

// The stand-ins number their counts 1, 2, …: each file must hold them in order.
FileCheck checkFile(const QString &path)
{
    FileCheck check;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return check;
    qint64 expected = 1;
    file.readLine();
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().split(',');
        if (fields.size() < 6 || fields[2].isEmpty())
            continue;
        const qint64 count = fields[2].toLongLong();
        const double elapsed = fields[1].toDouble();
        if (check.rows == 0)
            check.firstElapsed = elapsed;
        check.lastElapsed = elapsed;
        ++check.rows;
        if (count < expected)
            ++check.repeats;
        else
            check.gaps += count - expected;
        expected = std::max(expected, count + 1);
    }
    return check;
}

QStringList numberedReplies(int count)
{
    QStringList replies;
    replies.reserve(count);
    for (int i = 1; i <= count; ++i)
        replies << QStringLiteral("<read %1>").arg(i);
    return replies;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(
            stderr, "Usage: bench_multi_read <velmora-cli> [detectors] [seconds] [delay ms]\n");
        return 2;
    }
    const QString cli = arguments.at(1);
    const int detectors = arguments.value(2, QStringLiteral("16")).toInt();
    const int seconds = arguments.value(3, QStringLiteral("300")).toInt();
    const int delayMs = arguments.value(4, QStringLiteral("1")).toInt();

    QTemporaryDir folder;
    std::vector<std::unique_ptr<VirtualPhotodetector>> standIns;
    QStringList ports;
    // More numbered replies than the fastest pace can ask for.
    const QStringList replies = numberedReplies(seconds * 600);
    for (int i = 0; i < detectors; ++i) {
        VirtualPhotodetector::Identity identity;
        identity.serialNumber = 5001 + i;
        auto standIn = std::make_unique<VirtualPhotodetector>(identity);
        if (!standIn->isValid()) {
            std::fprintf(stderr, "No pseudo-terminal for stand-in %d\n", i + 1);
            return 1;
        }
        standIn->setReplyDelay(std::chrono::milliseconds(delayMs));
        standIn->queueReplies(QStringLiteral("read"), replies);
        ports << standIn->portName();
        standIns.push_back(std::move(standIn));
    }

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_EXTRA_PORTS"), ports.join(QLatin1Char(',')));
    environment.insert(QStringLiteral("TMPDIR"), folder.path());
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer wall;
    wall.start();
    tool.start(cli,
        { QStringLiteral("read"), QStringLiteral("--all"), QStringLiteral("--duration"),
            QString::number(seconds), QStringLiteral("--output"),
            folder.filePath(QStringLiteral("run-{detector}.csv")) });
    if (!tool.waitForStarted(30000)) {
        std::fprintf(stderr, "%s\n", qPrintable(tool.errorString()));
        return 1;
    }
    const qint64 pid = tool.processId();
    double peakMb = 0.0;
    double firstMinuteMb = 0.0;
    double lastMb = 0.0;
    while (!tool.waitForFinished(1000)) {
        const double mb = residentMbOf(pid);
        if (mb <= 0.0)
            continue;
        peakMb = std::max(peakMb, mb);
        if (wall.elapsed() < 60000)
            firstMinuteMb = std::max(firstMinuteMb, mb);
        lastMb = mb;
    }
    const double wallS = static_cast<double>(wall.elapsed()) / 1000.0;
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double cpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

    std::printf("%d stand-ins, reply delay %d ms, --duration %d; exit status %d\n", detectors,
        delayMs, seconds, tool.exitCode());
    std::printf("%-14s %9s %9s %6s %6s %6s %9s\n", "detector", "answered", "rows", "lost", "gaps",
        "twice", "rows/s");
    qint64 lostTotal = 0;
    double slowest = 1e9;
    double fastest = 0.0;
    for (int i = 0; i < detectors; ++i) {
        const QString name = QStringLiteral("SIPM-A1-%1").arg(5001 + i);
        const FileCheck check = checkFile(folder.filePath(QStringLiteral("run-%1.csv").arg(name)));
        // A reading is answered once its temperature is: one "<temp?>" ends each.
        const qint64 answered
            = standIns[std::size_t(i)]->commandsReceived().count(QStringLiteral("<temp?>"));
        // The cycle under way when the duration ended is no loss.
        const qint64 lost = std::max<qint64>(answered - check.rows - 1, 0) + check.gaps;
        lostTotal += lost + check.repeats;
        const double span = check.lastElapsed - check.firstElapsed;
        const double rate = span > 0 ? static_cast<double>(check.rows - 1) / span : 0.0;
        slowest = std::min(slowest, rate);
        fastest = std::max(fastest, rate);
        std::printf("%-14s %9lld %9lld %6lld %6lld %6lld %9.1f\n", qPrintable(name),
            static_cast<long long>(answered), static_cast<long long>(check.rows),
            static_cast<long long>(lost), static_cast<long long>(check.gaps),
            static_cast<long long>(check.repeats), rate);
    }
    std::printf(
        "readings lost or repeated, all detectors: %lld\n", static_cast<long long>(lostTotal));
    std::printf("rate per detector: %.1f to %.1f readings/s\n", slowest, fastest);
    std::printf("CPU: %.1f s in %.1f s wall time, %.1f %% of one core\n", cpuS, wallS,
        100.0 * cpuS / wallS);
    std::printf("resident memory: %.1f MB peak, %.1f MB in the first minute, %.1f MB at the end\n",
        peakMb, firstMinuteMb, lastMb);
    return lostTotal == 0 && tool.exitCode() == 0 ? 0 : 1;
}
