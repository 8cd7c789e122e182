#include "processing/PictureLoader.h"

#include "processing/CommandError.h"

#include <QFileInfo>
#include <QImageReader>

namespace tessly {

namespace {

// Qt's own ceiling for one decoded image, in megabytes: room for kMaxPicturePixels at 4 bytes a pixel,
// plus the converted copy a reader may make on the way.
constexpr int kAllocationLimitMegabytes = 1024;

} // namespace

StdPicture LoadPicture(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        throw CommandError("no such file");
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    // The header's size decides before a single pixel is allocated, so a decompression bomb costs nothing.
    const QSize claimed = reader.size();
    if (claimed.isValid() && static_cast<std::int64_t>(claimed.width()) * claimed.height() > kMaxPicturePixels)
        throw CommandError("the picture is too large");
    const QImage image = reader.read();
    if (image.isNull())
        throw CommandError(reader.errorString().toStdString());
    if (static_cast<std::int64_t>(image.width()) * image.height() > kMaxPicturePixels)
        throw CommandError("the picture is too large");
    return StdPicture(image);
}

} // namespace tessly
