// SPDX-License-Identifier: MIT
#pragma once

#include "processing/ColourConversion.h"

#include <QByteArray>

class QIODevice;

namespace tessly {

/// The ICC profile of a JPEG stream, read from `jpeg` (positioned at the stream's start): the APP2 "ICC_PROFILE"
/// segments before the first scan, put together in their numbered order. Empty when there is none, or when the
/// numbering is broken (a count that changes, a number missing, twice or beyond the count): such a profile is damaged.
[[nodiscard]] QByteArray jpegIccProfile(QIODevice& jpeg);

/// What the chunks of the PNG stream `png` (positioned at its start) before its pixel data state of its colours without
/// a profile: cHRM's primaries and gAMA's exponent (sRGB's primaries where only gAMA stands). Nothing where it has an
/// iCCP or an sRGB chunk (the profile, read by Qt's reader, or sRGB itself), or neither cHRM nor gAMA, or either is
/// malformed. A gAMA of 1/2.2 with sRGB's primaries is what writers put beside or instead of an sRGB chunk,
/// and reads as sRGB.
[[nodiscard]] ColourDescription pngStatedColours(QIODevice& png, const QByteArray& readerProfile);

} // namespace tessly
