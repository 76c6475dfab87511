/*
 * Public save and append functions for tables and integer columns. Each checks the suffix and,
 * where required, that there is data. It then hands a lambda that writes the content through a
 * ChunkedWriter to save_with or append_with. save_with writes into a QSaveFile and commits it only
 * after write_to has flushed; when no temporary file can be opened, it writes the target in place.
 * The column form turns columns into rows.
 */
#include "FileFunctions.h"

#include "ChunkedWriter.h"
#include "DataFormats.h"
#include "FileAccess.h"
#include "InvalidValueError.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

using WriteContent = std::function<void(ChunkedWriter &)>;

// If write throws, flush and commit are skipped, and an uncommitted QSaveFile is discarded when
// destroyed, so the target stays as it was.
void write_to(QFileDevice &file, const WriteContent &write)
{
    ChunkedWriter out(file);
    write(out);
    out.flush();
}

void write_with(const QString &file_path, void (*open)(QFile &), const WriteContent &write)
{
    QFile file(file_path);
    open(file);
    write_to(file, write);
}

// Writes a complete new file beside the target and only then puts it in the target's
// place, so that a failure at any point leaves the earlier file as it was. Where no new
// file can be made beside it (a folder the user may not write, or one without a free
// inode), the target is written in place as a plain write would, rather than not at all.
void save_with(const QString &file_path, const WriteContent &write)
{
    QSaveFile file(file_path);
    if (!open_for_saving(file)) {
        write_with(file_path, open_for_writing, write);
        return;
    }
    write_to(file, write);
    commit_saved(file);
}

void append_with(const QString &file_path, const WriteContent &write)
{
    write_with(file_path, open_for_appending, write);
}

InvalidValueError empty_data_error()
{
    return InvalidValueError(QStringLiteral("Nothing to save: the data list is empty."));
}

qsizetype longest(const DataTable &lists)
{
    qsizetype length = 0;
    for (const DataRow &list : lists)
        length = std::max(length, list.size());
    return length;
}

// Row i is the i-th value of every column; a column without one gives an empty field.
void write_csv_columns(ChunkedWriter &out, const DataTable &columns)
{
    // Example: columns {1, 2, 3} and {"a"} give three rows, "1,a", "2," and "3,". A column's
    // missing cell is an invalid QVariant and so an empty field.
    const qsizetype rows = longest(columns);
    DataRow row;
    row.reserve(columns.size());
    for (qsizetype i = 0; i < rows; ++i) {
        row.clear();
        for (const DataRow &column : columns)
            row.append(column.value(i));
        write_csv_line(out, row);
    }
}

void write_csv_rows(ChunkedWriter &out, const DataTable &rows, qsizetype width)
{
    for (const DataRow &row : rows)
        write_csv_line(out, row, width);
}

void write_text_rows(ChunkedWriter &out, const DataTable &rows)
{
    for (const DataRow &row : rows)
        write_text_line(out, row);
}

} // namespace

void save_to_file(const DataTable &data_list, const QString &file_path)
{
    if (data_format(file_path) == DataFormat::Csv) {
        save_to_csv(data_list, file_path, std::nullopt, false);
        return;
    }
    // The text format has no data check: an empty table gives an empty file.
    save_with(file_path, [&](ChunkedWriter &out) { write_text_rows(out, data_list); });
}

void save_to_file(const IntegerColumn &values, const QString &file_path)
{
    const DataFormat format = data_format(file_path);
    // Only the CSV form refuses an empty column, as save_to_csv refuses an empty table; an empty
    // ".txt" column gives an empty file.
    if (format == DataFormat::Csv && values.size == 0)
        throw empty_data_error();
    const std::string_view line_end = format == DataFormat::Csv ? csv_line_end : text_line_end;
    save_with(file_path, [&](ChunkedWriter &out) {
        for (qsizetype i = 0; i < values.size; ++i)
            out.writeIntegerLine(values.at(i), line_end);
    });
}

void save_to_file(const TimedIntegerColumn &values, const QString &file_path)
{
    const DataFormat format = data_format(file_path);
    const bool csv = format == DataFormat::Csv;
    const std::string_view line_end = csv ? csv_line_end : text_line_end;
    save_with(file_path, [&](ChunkedWriter &out) {
        // The header line has its own length and is written only for a non-empty header in a
        // ".csv" file.
        if (csv && !values.header.isEmpty())
            write_csv_line(out, DataRow(values.header.cbegin(), values.header.cend()));
        for (qsizetype i = 0; i < values.values.size; ++i) {
            // Example: 12345 ms gives 12, a dot and the digits 3, 4, 5, so "12.345". 7005 ms gives
            // "7.005", keeping the three digits' leading zeros.
            const qint64 time = values.time_ms(i);
            out.writeInteger(time / 1000);
            out.write('.');
            const auto milliseconds = static_cast<int>(time % 1000);
            out.write(char('0' + milliseconds / 100));
            out.write(char('0' + milliseconds / 10 % 10));
            out.write(char('0' + milliseconds % 10));
            out.write(csv ? ',' : '\t');
            out.writeIntegerLine(values.values.at(i), line_end);
        }
    });
}

void save_to_csv(const DataTable &data_list, const QString &file_path,
    const std::optional<QStringList> &headers, bool column_format)
{
    // Refused before the file is touched, so an existing file stays as it was.
    if (data_list.isEmpty())
        throw empty_data_error();
    save_with(file_path, [&](ChunkedWriter &out) {
        if (headers)
            write_csv_line(out, DataRow(headers->cbegin(), headers->cend()));
        // The row form pads every row to the longest row, so all lines have the same number of
        // fields.
        if (column_format)
            write_csv_columns(out, data_list);
        else
            write_csv_rows(out, data_list, longest(data_list));
    });
}

void append_to_csv(const DataTable &data_list, const QString &file_path, bool column_format)
{
    // No empty check here: an empty list only opens the file, creating it when missing.
    append_with(file_path, [&](ChunkedWriter &out) {
        if (column_format)
            write_csv_columns(out, data_list);
        else
            write_csv_rows(out, data_list, 0);
    });
}

void append_to_file(const DataTable &data_list, const QString &file_path)
{
    if (data_format(file_path) == DataFormat::Csv) {
        append_to_csv(data_list, file_path, false);
        return;
    }
    append_with(file_path, [&](ChunkedWriter &out) { write_text_rows(out, data_list); });
}
