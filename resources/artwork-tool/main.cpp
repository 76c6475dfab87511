// Build-time tool: rasterises the logo artwork into the PNG images and the Windows
// icon that the resource bundle ships, so nothing binary lives in the repository.
//
//   tavrin-artwork png <drawing.svg> <out.png> <width> <height>
//   tavrin-artwork ico <drawing.svg> <out.ico> <size>...

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>
#include <optional>

namespace {

// Prints the message to standard error after the tool's name and returns exit status 1, so callers
// can return its result directly.
int fail(const QString &message)
{
    std::fprintf(stderr, "tavrin-artwork: %s\n", qPrintable(message));
    return 1;
}

// Accepts whole numbers from 1 to 4096; "0", "-5", "12px" and "5000" all give nullopt. writeIco
// caps icon sizes further, at 256.
std::optional<int> parseSize(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 4096)
        return std::nullopt;
    return value;
}

// The canvas starts transparent so that areas the drawing leaves empty stay see-through. The
// drawing is scaled to the image with the aspect ratio kept, as main sets on the renderer.
QImage render(QSvgRenderer &drawing, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    drawing.render(&painter);
    return image;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is converted to non-premultiplied ARGB before saving, since PNG stores straight
    // alpha.
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return bytes;
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    // qToLittleEndian writes the low byte first whatever the host's byte order.
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

// An ICO container whose entries are PNG streams (accepted since Windows Vista).
QByteArray icoContainer(const QList<int> &sizes, const QList<QByteArray> &pngs)
{
    // A 6-byte file header is followed by one 16-byte directory entry per image.
    constexpr int headerSize = 6;
    constexpr int entrySize = 16;
    QByteArray out;
    appendLe16(out, 0); // reserved
    appendLe16(out, 1); // resource type: icon
    appendLe16(out, quint16(sizes.size()));
    // The first image starts after the header and all entries: with three sizes that is 6 + 16 x 3
    // = 54 bytes in. Each later image starts where the previous one's bytes end.
    quint32 offset = headerSize + entrySize * quint32(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // Width and height are single bytes, so 256 is written as 0; writeIco has already rejected
        // anything larger.
        const char side = char(sizes[i] >= 256 ? 0 : sizes[i]); // 0 stands for 256
        out.append(side);
        out.append(side);
        out.append('\0'); // no palette
        out.append('\0'); // reserved
        appendLe16(out, 1); // colour planes
        appendLe16(out, 32); // bits per pixel
        appendLe32(out, quint32(pngs[i].size()));
        appendLe32(out, offset);
        offset += quint32(pngs[i].size());
    }
    // The images are appended in the same order as their entries, so the offsets written above
    // point at them.
    for (const QByteArray &png : pngs)
        out.append(png);
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed run
    // leaves any earlier output intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

int writePng(QSvgRenderer &drawing, const QStringList &args)
{
    // args holds the output path, width and height; main has already stripped the mode and the
    // drawing.
    if (args.size() != 3)
        return fail(QStringLiteral("png needs <out.png> <width> <height>"));
    const auto width = parseSize(args[1]);
    const auto height = parseSize(args[2]);
    if (!width || !height)
        return fail(QStringLiteral("invalid image size"));
    if (!writeFile(args[0], encodePng(render(drawing, QSize(*width, *height)))))
        return fail(QStringLiteral("cannot write %1").arg(args[0]));
    return 0;
}

int writeIco(QSvgRenderer &drawing, const QStringList &args)
{
    if (args.size() < 2)
        return fail(QStringLiteral("ico needs <out.ico> <size>..."));
    QList<int> sizes;
    QList<QByteArray> pngs;
    // Every size is checked and rendered before anything is written, so one bad size writes no
    // file at all: "16 32 300" fails on 300.
    for (const QString &text : args.mid(1)) {
        const auto side = parseSize(text);
        if (!side || *side > 256)
            return fail(QStringLiteral("invalid icon size %1").arg(text));
        sizes.append(*side);
        pngs.append(encodePng(render(drawing, QSize(*side, *side))));
    }
    if (!writeFile(args[0], icoContainer(sizes, pngs)))
        return fail(QStringLiteral("cannot write %1").arg(args[0]));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The program's own path is dropped, leaving mode, drawing, output and sizes. At least three
    // are needed before the drawing is opened.
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return fail(QStringLiteral("usage: png|ico <drawing.svg> <output> <sizes>..."));

    QSvgRenderer drawing(args[1]);
    if (!drawing.isValid())
        return fail(QStringLiteral("cannot read drawing %1").arg(args[1]));
    drawing.setAspectRatioMode(Qt::KeepAspectRatio);

    const QStringList rest = args.mid(2);
    // The mode is checked only after the drawing loads, so an unreadable drawing is reported even
    // when the mode is also unknown.
    if (args[0] == QLatin1String("png"))
        return writePng(drawing, rest);
    if (args[0] == QLatin1String("ico"))
        return writeIco(drawing, rest);
    return fail(QStringLiteral("unknown mode %1").arg(args[0]));
}
