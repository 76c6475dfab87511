#include "ResourceFont.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

int add_resource_font(const QString &resourcePath)
{
    const QResource resource(resourcePath);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFont(resourcePath);
    // The resource lives as long as the program, so the font may keep pointing at it.
    return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
}
