#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// A table of values: rows (or columns for the column form) of cells. A cell is an
// integer (int/qint64 in the QVariant), a real, a text, or an invalid QVariant for an empty value.
using DataRow = QList<QVariant>;
using DataTable = QList<DataRow>;

// The plot's data: one integer per row, oldest first, read through `at` for i in [0, size).
struct IntegerColumn
{
    qsizetype size = 0;
    std::function<qint64(qsizetype)> at;
};

// The plot's data with the arrival time of each value, in milliseconds from 0 on,
// written as seconds with three decimals before the value.
struct TimedIntegerColumn
{
    IntegerColumn values;
    std::function<qint64(qsizetype)> time_ms;
    // The first line of a ".csv" file; a ".txt" file has none.
    QStringList header;
};

// Writes the rows by the path's suffix: ".csv" as save_to_csv in row form, ".txt" as
// TAB-separated lines with the platform's line end. Any other suffix, compared with its
// letter case, throws InvalidValueError before the file is touched. An existing file is
// replaced only once the new one is complete, keeping its permission bits;
// FileAccessError leaves it as it was. Only where no new file can be made in its folder
// is it written in place, and a failure may then leave it cut short.
void save_to_file(const DataTable &data_list, const QString &file_path);
// Same bytes as save_to_file with rows of one integer each, without building a table.
void save_to_file(const IntegerColumn &values, const QString &file_path);
// Rows of the time in seconds and the value, "12.345,4812" in a ".csv" file, after the
// header; in a ".txt" file separated by a TAB. Chosen and replaced as above.
void save_to_file(const TimedIntegerColumn &values, const QString &file_path);

// Comma-separated values, CR LF after every line. Short lists are extended with empty
// values; the column form turns the columns into rows. Throws InvalidValueError for an
// empty data list and FileAccessError when writing fails, replacing as save_to_file does.
void save_to_csv(const DataTable &data_list, const QString &file_path,
    const std::optional<QStringList> &headers = std::nullopt, bool column_format = true);

// As save_to_csv without a header, appended to the file (created when missing). Rows keep
// their own length; in the column form a column's missing cells are empty fields.
void append_to_csv(const DataTable &data_list, const QString &file_path, bool column_format = true);
// As save_to_file, appended to the file (created when missing).
void append_to_file(const DataTable &data_list, const QString &file_path);

// Deprecated names: each logs its deprecation and forwards.
void saveToCsv(const DataTable &data_list, const QString &file_path,
    const std::optional<QStringList> &headers = std::nullopt, bool column_format = true);
void saveToFile(const DataTable &data_list, const QString &file_path);
void appendToCsv(const DataTable &data_list, const QString &file_path, bool column_format = true);
void appendToFile(const DataTable &data_list, const QString &file_path);
