/*
 * Old camel-case entry points. Each logs a warning in the "TavrinFileFunctions" category on every
 * call, not only the first, and then forwards its arguments unchanged to the snake-case function.
 */
#include "FileFunctions.h"

#include <QLoggingCategory>

namespace {

// Kept in the anonymous namespace so that it cannot clash with categories of the same name in
// other units.
Q_LOGGING_CATEGORY(lcFileFunctions, "TavrinFileFunctions")

} // namespace

void saveToCsv(const DataTable &data_list, const QString &file_path,
    const std::optional<QStringList> &headers, bool column_format)
{
    qCWarning(lcFileFunctions, "saveToCsv is deprecated, please use save_to_csv instead.");
    save_to_csv(data_list, file_path, headers, column_format);
}

void saveToFile(const DataTable &data_list, const QString &file_path)
{
    qCWarning(lcFileFunctions, "saveToFile is deprecated, please use save_to_file instead.");
    save_to_file(data_list, file_path);
}

void appendToCsv(const DataTable &data_list, const QString &file_path, bool column_format)
{
    qCWarning(lcFileFunctions, "appendToCsv is deprecated, please use append_to_csv instead.");
    append_to_csv(data_list, file_path, column_format);
}

void appendToFile(const DataTable &data_list, const QString &file_path)
{
    qCWarning(lcFileFunctions, "appendToFile is deprecated, please use append_to_file instead.");
    append_to_file(data_list, file_path);
}
