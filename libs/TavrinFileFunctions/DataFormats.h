#pragma once

#include "FileFunctions.h"

#include <string_view>

class ChunkedWriter;

// CSV lines end in CR LF on every platform, text lines in the platform's own line end.
inline constexpr std::string_view csv_line_end = "\r\n";
#ifdef Q_OS_WIN
inline constexpr std::string_view text_line_end = "\r\n";
#else
inline constexpr std::string_view text_line_end = "\n";
#endif

enum class DataFormat { Csv, Text };

// The format the path's suffix names. The suffix is the text of the last path component
// from its last dot, when that dot is neither its first nor its last character; it is
// compared exactly. Throws InvalidValueError "Invalid file type: <suffix>." otherwise.
DataFormat data_format(const QString &file_path);

// One CSV line of at least `width` fields; fields past the end of `cells` are empty.
// A field is quoted only when it holds a comma, a double quote, CR or LF.
void write_csv_line(ChunkedWriter &out, const DataRow &cells, qsizetype width = 0);
// One line of TAB-separated values.
void write_text_line(ChunkedWriter &out, const DataRow &cells);
