/*
 * Checks that a program's executable can be run and builds its command line from the fixed leading
 * arguments followed by the length, size, rate and seconds options.
 */
#include "Program.h"

#include <QFileInfo>

bool Program::isAvailable() const
{
    return QFileInfo(executable).isExecutable();
}

QStringList Program::arguments(int length, const QSize &plotSize, double rate, double seconds) const
{
    // The size is written as WxH, so a 1000 by 500 plot gives --size 1000x500.
    return leadingArguments
        + QStringList { QStringLiteral("--length"), QString::number(length),
              QStringLiteral("--size"),
              QStringLiteral("%1x%2").arg(plotSize.width()).arg(plotSize.height()),
              QStringLiteral("--rate"), QString::number(rate), QStringLiteral("--seconds"),
              QString::number(seconds) };
}
