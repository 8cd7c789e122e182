#include "processing/PictureLoader.h"

#include "processing/CommandError.h"
#include "surfaces/ImageBuffer.h"

#include <QFileInfo>
#include <QImageReader>

namespace tessly {

namespace {

// Qt's own ceiling for one decoded image, in megabytes: room for kMaxPicturePixels at 4 bytes a pixel,
// plus the converted copy a reader may make on the way.
constexpr int kAllocationLimitMegabytes = 2048;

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
    // Decoding straight into a block of our own puts a large picture in huge pages from the start
    // (readers that cannot reuse it allocate their own image instead).
    QImage image;
    if (claimed.isValid() && reader.imageFormat() == QImage::Format_RGB32)
        image = allocateImage(claimed.width(), claimed.height());
    if (!reader.read(&image))
        image = QImage();
    if (image.isNull())
        throw CommandError(reader.errorString().toStdString());
    if (tooLarge(image.size()))
        throw CommandError("the picture is too large");
    return StdPicture(image);
}

} // namespace tessly
