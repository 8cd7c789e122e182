#include "processing/PictureLoader.h"

#include "processing/CommandError.h"

#include <QFileInfo>
#include <QImageReader>

namespace tessly {

namespace {

// Qt's own ceiling for one decoded image, in megabytes: room for kMaxPicturePixels at 4 bytes a pixel,
// plus the converted copy a reader may make on the way.
constexpr int kAllocationLimitMegabytes = 1024;

bool tooLarge(QSize size)
{
    return static_cast<std::int64_t>(size.width()) * size.height() > kMaxPicturePixels
           || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide;
}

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
    if (claimed.isValid() && tooLarge(claimed))
        throw CommandError("the picture is too large");
    const QImage image = reader.read();
    if (image.isNull())
        throw CommandError(reader.errorString().toStdString());
    if (tooLarge(image.size()))
        throw CommandError("the picture is too large");
    return StdPicture(image);
}

} // namespace tessly
