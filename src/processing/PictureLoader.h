#pragma once

#include "surfaces/StdPicture.h"

#include <QString>

#include <cstdint>

namespace tessly {

/// The largest picture that opens, in pixels; a file whose header claims more is refused unread.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 28;

/// The longest side that opens: the reduction's single-precision counters step through whole pixels
/// exactly only below 2^24.
inline constexpr int kMaxPictureSide = 1 << 24;

/// Reads a picture file with Qt's image readers (JPEG, BMP, PNG, GIF, TIFF, WebP, …), upright by its EXIF
/// orientation. Throws CommandError, with the reader's reason, for a missing file, a file that is not a
/// picture it reads, or one larger than kMaxPicturePixels or longer than kMaxPictureSide.
[[nodiscard]] StdPicture LoadPicture(const QString& fileName);

} // namespace tessly
