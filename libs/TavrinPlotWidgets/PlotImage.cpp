/*
 * Maps file suffixes and save-dialog filters to three picture formats and writes a plot as one of
 * them. write checks the size and has png, svg or pdf draw the whole picture into a byte array.
 * Only then does it hand the bytes to a QSaveFile, which replaces the destination on commit. Any
 * failing step returns a readable message and leaves the destination as it was; an empty string
 * means the file was written.
 */
#include "PlotImage.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTemporaryDir>

#include <array>

namespace {

// Every format once, so the lookups below can loop over them.
constexpr std::array FORMATS { PlotImage::Format::Png, PlotImage::Format::Svg,
    PlotImage::Format::Pdf };

} // namespace

std::optional<PlotImage::Format> PlotImage::formatOf(const QString &path)
{
    // QFileInfo::suffix is the text after the last dot, so "run.tar.PNG" gives "png", and a name
    // ending in a dot gives an empty suffix and no format.
    const QString typed = QFileInfo(path).suffix().toLower();
    for (const Format format : FORMATS) {
        if (typed == suffix(format))
            return format;
    }
    return std::nullopt;
}

QString PlotImage::suffix(Format format)
{
    switch (format) {
    case Format::Png:
        return QStringLiteral("png");
    case Format::Svg:
        return QStringLiteral("svg");
    case Format::Pdf:
        return QStringLiteral("pdf");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString PlotImage::filter(Format format)
{
    switch (format) {
    case Format::Png:
        // The text is translated, and formatOfFilter compares against the same translated text, so
        // the two stay in step in any language.
        return tr("PNG image (*.png)");
    case Format::Svg:
        return tr("SVG drawing (*.svg)");
    case Format::Pdf:
        return tr("PDF document (*.pdf)");
    }
    return {};
}

std::optional<PlotImage::Format> PlotImage::formatOfFilter(const QString &filter)
{
    for (const Format format : FORMATS) {
        if (filter == PlotImage::filter(format))
            return format;
    }
    return std::nullopt;
}

QString PlotImage::completed(const QString &path, const QString &filter)
{
    const QFileInfo typed(path);
    // Any suffix is kept, even one of no known format: "plot.jpg" stays as typed.
    if (!typed.suffix().isEmpty())
        return path;
    const std::optional<Format> format = formatOfFilter(filter);
    if (!format)
        return path;
    QString stem = path;
    // Trailing dots are dropped, so "plot." with the PNG filter gives "plot.png" rather than
    // "plot..png".
    while (stem.endsWith(QLatin1Char('.')))
        stem.chop(1);
    return stem + QLatin1Char('.') + suffix(*format);
}

QString PlotImage::write(QCustomPlot &plot, const QString &path, Format format, QSize size)
{
    // isEmpty holds when either side is zero or less, so 0 × 300 is refused before anything is
    // drawn.
    if (size.isEmpty())
        return tr("The picture would be empty (%1 × %2 pixels).")
            .arg(size.width())
            .arg(size.height());
    // Only pdf fills problem. For the others a failure gets the generic message naming the format,
    // such as "SVG".
    QString problem;
    std::optional<QByteArray> picture;
    switch (format) {
    case Format::Png:
        picture = png(plot, size);
        break;
    case Format::Svg:
        picture = svg(plot, size);
        break;
    case Format::Pdf:
        picture = pdf(plot, size, problem);
        break;
    }
    if (!picture)
        return problem.isEmpty()
            ? tr("The plot could not be drawn as %1.").arg(suffix(format).toUpper())
            : problem;
    // QSaveFile writes to a temporary file and renames it over path only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(*picture) != picture->size()) {
        const QString reason = file.errorString();
        // Cancelling makes sure the partial temporary file is discarded and never replaces the
        // destination.
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

std::optional<QByteArray> PlotImage::png(QCustomPlot &plot, QSize size)
{
    // The pixmap is drawn at the requested pixel size; a null one means drawing failed.
    const QPixmap pixmap = plot.toPixmap(size.width(), size.height());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes into bytes, so a successful save leaves the whole PNG there.
    if (pixmap.isNull() || !pixmap.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> PlotImage::svg(QCustomPlot &plot, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    // A view box equal to the size makes one SVG unit one plot pixel.
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(plot.windowTitle());
    QCPPainter painter;
    if (!painter.begin(&generator))
        return std::nullopt;
    // Tells QCustomPlot the output is vector rather than pixels, as its own PDF export does.
    painter.setMode(QCPPainter::pmVectorized);
    plot.toPainter(&painter, size.width(), size.height());
    // end finishes the generator's output into the buffer before bytes is returned.
    painter.end();
    return bytes;
}

std::optional<QByteArray> PlotImage::pdf(QCustomPlot &plot, QSize size, QString &problem)
{
    // The plot writes PDF only to a file of its own choosing: a scratch one, so that the
    // destination is written in one piece.
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        problem = scratch.errorString();
        return std::nullopt;
    }
    const QString drawn = scratch.filePath(QStringLiteral("plot.pdf"));
    // epNoCosmetic exports zero-width pens one unit wide instead of as hairlines.
    if (!plot.savePdf(drawn, size.width(), size.height(), QCP::epNoCosmetic))
        return std::nullopt;
    QFile file(drawn);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
        return std::nullopt;
    }
    // readAll copies the bytes before scratch goes out of scope and removes the directory with the
    // file.
    return file.readAll();
}
