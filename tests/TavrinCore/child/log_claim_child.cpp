// A program of ours that logs: claims a log name beside the path in its argument,
// logs "started" there and prints the name it took; then logs each line of its
// standard input until that closes.
#include "Log.h"
#include "LogFileClaim.h"

#include <QLoggingCategory>

#include <cstdio>
#include <iostream>
#include <string>

Q_LOGGING_CATEGORY(lcChild, "child")

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const LogFileClaim claim(QString::fromLocal8Bit(argv[1]));
    if (claim.path().isEmpty() || !Log::open(claim.path(), false))
        return 1;
    qCInfo(lcChild) << "started";
    std::printf("%s\n", claim.path().toLocal8Bit().constData());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);)
        qCInfo(lcChild).noquote() << QString::fromStdString(line);
    Log::close();
    return 0;
}
