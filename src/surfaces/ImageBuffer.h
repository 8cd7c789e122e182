// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

namespace tessly {

/// A new RGB32 image of `width` × `height` whose pixels are one contiguous block (bytesPerLine = 4 × width),
/// uninitialised. A large block comes from mapPages() (PageMemory.h), so it goes back to the system as soon
/// as the image is released, in large pages where the system has them. A null image when either size is
/// not positive or the memory cannot be had.
[[nodiscard]] QImage allocateImage(int width, int height);

} // namespace tessly
