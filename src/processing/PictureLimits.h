// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tessly {

/// The largest picture that opens, in pixels (2^28: a 200-megapixel phone photo fits); a file whose header
/// claims more is refused unread.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 28;

/// The longest side that opens: the reduction's single-precision counters step through whole pixels
/// exactly only below 2^24.
inline constexpr int kMaxPictureSide = 1 << 24;

/// Whether a picture of `width` × `height` pixels is past kMaxPicturePixels or kMaxPictureSide.
[[nodiscard]] constexpr bool exceedsPictureLimits(std::int64_t width, std::int64_t height)
{
    return width * height > kMaxPicturePixels || width > kMaxPictureSide || height > kMaxPictureSide;
}

} // namespace tessly
