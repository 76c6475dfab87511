#include "FuzzCheck.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

void fuzz_require(bool holds, const char *property, const QString &detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "Broken: %s\n%s\n", property, qUtf8Printable(detail));
    std::abort();
}

void fuzz_silence_messages()
{
    // Debug records are off in the console unless asked for; formatting them for
    // nothing would take most of each run.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}
