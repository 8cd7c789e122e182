// SPDX-License-Identifier: MIT
#include "surfaces/StdPicture.h"

namespace tessly {

// Normalises a non-null image to RGB32 once; one already in that format is shared, not converted.
StdPicture::StdPicture(const QImage& image)
{
    if (image.isNull())
        return;
    image_ = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace tessly
