/*
 * Names the Qt application and its version, then returns what Cli::run makes of the command line.
 */
#include "Cli.h"
#include "ProgramVersion.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(PROGRAM_VERSION_TEXT));
    return Cli::run(QCoreApplication::arguments());
}
