// SPDX-License-Identifier: MIT
#pragma once

#include "processing/ColourConversion.h"

#include <QByteArray>

class QIODevice;

namespace tessly {

/// What a JPEG stream says of its colours, read from `jpeg` (positioned at the stream's start) up to its
/// first scan.
struct JpegColours {
    /// The APP2 "ICC_PROFILE" segments put together in their numbered order. Empty when there is none, or
    /// when the numbering is broken (a count that changes, a number missing, twice or beyond the count):
    /// such a profile is damaged.
    QByteArray icc;
    int components = 0; ///< of the first frame header; 4 for CMYK
    bool adobe = false; ///< an Adobe APP14 segment stands: CMYK is stored inverted, as Photoshop writes it
};

[[nodiscard]] JpegColours jpegColours(QIODevice& jpeg);

/// What the chunks of the PNG stream `png` (positioned at its start) before its pixel data state of its colours without
/// a profile: cHRM's primaries and gAMA's exponent (sRGB's primaries where only gAMA stands). Nothing where it has an
/// iCCP or an sRGB chunk (the profile, read by Qt's reader, or sRGB itself), or neither cHRM nor gAMA, or either is
/// malformed. A gAMA of 1/2.2 with sRGB's primaries is what writers put beside or instead of an sRGB chunk,
/// and reads as sRGB.
[[nodiscard]] ColourDescription pngStatedColours(QIODevice& png, const QByteArray& readerProfile);

} // namespace tessly
