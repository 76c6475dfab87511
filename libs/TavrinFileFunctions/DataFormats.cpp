/*
 * Picks the file format from a path's suffix and writes one row of cells as a CSV or TAB-separated
 * line through a ChunkedWriter. Integer cells go out directly as decimal digits. Any other cell
 * goes through QVariant's text in the local 8-bit encoding.
 */
#include "DataFormats.h"

#include "ChunkedWriter.h"
#include "InvalidValueError.h"

#include <QFileInfo>

namespace {

// Only the last path component counts. "run.csv" gives ".csv" and "a.b.TXT" gives ".TXT", while
// ".csv" and "run." give an empty suffix.
QString file_suffix(const QString &file_path)
{
    const QString name = QFileInfo(file_path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot);
}

// Writes the cell when it holds an integer, in decimal without grouping.
bool write_integer(ChunkedWriter &out, const QVariant &cell)
{
    // Real, boolean and text cells fall to default, and the caller writes them as text.
    switch (cell.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        out.writeInteger(cell.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out.writeInteger(cell.toULongLong());
        return true;
    default:
        return false;
    }
}

QByteArray cell_text(const QVariant &cell)
{
    return cell.isValid() ? cell.toString().toLocal8Bit() : QByteArray();
}

std::string_view view(const QByteArray &bytes)
{
    return { bytes.constData(), static_cast<std::size_t>(bytes.size()) };
}

bool is_empty_field(const QVariant &cell)
{
    return !cell.isValid() || cell.toString().isEmpty();
}

bool needs_quotes(const QByteArray &text)
{
    return text.contains(',') || text.contains('"') || text.contains('\r') || text.contains('\n');
}

void write_csv_field(ChunkedWriter &out, const QVariant &cell)
{
    if (write_integer(out, cell))
        return;
    const QByteArray text = cell_text(cell);
    if (!needs_quotes(text)) {
        out.write(view(text));
        return;
    }
    // Each quote inside is doubled and the whole field enclosed: the text say "hi" is written as
    // "say ""hi""" with the outer pair added.
    out.write('"');
    for (const char byte : text) {
        if (byte == '"')
            out.write('"');
        out.write(byte);
    }
    out.write('"');
}

} // namespace

DataFormat data_format(const QString &file_path)
{
    const QString suffix = file_suffix(file_path);
    if (suffix == QLatin1String(".csv"))
        return DataFormat::Csv;
    if (suffix == QLatin1String(".txt"))
        return DataFormat::Text;
    throw InvalidValueError(QStringLiteral("Invalid file type: %1.").arg(suffix));
}

void write_csv_line(ChunkedWriter &out, const DataRow &cells, qsizetype width)
{
    // A width of 0 keeps the row's own length. Cells {1, "a"} with width 4 give 1,a,, before the
    // line end, and an empty row with width 0 gives an empty line.
    const qsizetype fields = std::max(width, cells.size());
    // A lone empty field must not read back as an empty line.
    if (fields == 1 && is_empty_field(cells.value(0))) {
        out.write("\"\"");
    } else {
        for (qsizetype i = 0; i < fields; ++i) {
            if (i > 0)
                out.write(',');
            if (i < cells.size())
                write_csv_field(out, cells[i]);
        }
    }
    out.write(csv_line_end);
}

void write_text_line(ChunkedWriter &out, const DataRow &cells)
{
    // Cells are neither quoted nor escaped, so a TAB or line break inside a cell reaches the file
    // unchanged.
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out.write('\t');
        if (!write_integer(out, cells[i]))
            out.write(view(cell_text(cells[i])));
    }
    out.write(text_line_end);
}
