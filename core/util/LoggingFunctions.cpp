/*
 * Formats log records and writes each through a Qt logging category at the level its function
 * names, without the quotes and escapes QDebug would add to strings. The two argument loggers
 * render every pair as key=value through itemsOf and log at debug level, so a category with debug
 * output off drops them.
 */
#include "LoggingFunctions.h"

#include <QStringList>

namespace {

// Keeps the pairs' order; an empty list gives no items, leaving only the heading.
QStringList itemsOf(const NamedValues &values)
{
    QStringList items;
    items.reserve(values.size());
    for (const auto &[key, value] : values)
        items << key + QLatin1Char('=') + value.text();
    return items;
}

} // namespace

void log_traceback(const QLoggingCategory &logger, const ErrorInfo &error)
{
    qCCritical(logger).noquote() << error.text();
}

void log_warning(const QLoggingCategory &logger, const QString &text)
{
    qCWarning(logger).noquote() << text;
}

void log_message(const QLoggingCategory &logger, const QString &text)
{
    qCInfo(logger).noquote() << text;
}

void log_debug(const QLoggingCategory &logger, const QString &text)
{
    qCDebug(logger).noquote() << text;
}

void log_initialisation(const QLoggingCategory &logger, const QString &class_name,
                        const NamedValues &values)
{
    const QString text = QStringLiteral("Initialising %1 with args:\n").arg(class_name)
                         + itemsOf(values).join(QLatin1Char('\n'));
    log_debug(logger, text);
}

void log_function_start(const QLoggingCategory &logger, const QString &function_name,
                        const NamedValues &values)
{
    const QString text = QStringLiteral("Running %1 with args: ").arg(function_name)
                         + itemsOf(values).join(QStringLiteral("; "));
    log_debug(logger, text);
}
