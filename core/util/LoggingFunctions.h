#pragma once

#include "ErrorInfo.h"
#include "LogValue.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <utility>

using NamedValues = QList<std::pair<QString, LogValue>>;

// Each writes one record through the given logger.
void log_traceback(const QLoggingCategory &logger, const ErrorInfo &error);
void log_warning(const QLoggingCategory &logger, const QString &text);
void log_message(const QLoggingCategory &logger, const QString &text);
void log_debug(const QLoggingCategory &logger, const QString &text);
// "Initialising {class_name} with args:" and one "{key}={value}" line per value.
void log_initialisation(const QLoggingCategory &logger, const QString &class_name,
                        const NamedValues &values = {});
// "Running {function_name} with args: " and the "{key}={value}" items joined by "; ".
void log_function_start(const QLoggingCategory &logger, const QString &function_name,
                        const NamedValues &values = {});
