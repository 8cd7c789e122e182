#pragma once

#include <QImage>

namespace tessly {

/// A new RGB32 image of `width` × `height` whose pixels are one contiguous block (bytesPerLine = 4 × width),
/// uninitialised. On Linux a large block is mapped on its own and asks for transparent huge pages, so a
/// 100-megapixel picture is mapped in a few hundred page faults instead of a hundred thousand, and its
/// memory goes back to the system as soon as the image is released. A null image when either size is not
/// positive or the memory cannot be had.
[[nodiscard]] QImage allocateImage(int width, int height);

/// A copy of `image` (RGB32) in a block from allocateImage().
[[nodiscard]] QImage copyImage(const QImage& image);

} // namespace tessly
