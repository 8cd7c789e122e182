// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

namespace tessly::test {

/// ICC profiles made with Little CMS for the colour tests.
enum class TestProfile {
    DisplayP3,   ///< matrix/TRC, v4, Display P3's primaries with the sRGB curve
    DisplayP3V2, ///< the same as a v2 profile
    AdobeRgb,    ///< matrix/TRC, Adobe RGB (1998): its primaries and a 2.2 gamma
    SrgbNamedP3, ///< sRGB's content, described as "Display P3"
    P3NamedSrgb, ///< Display P3's content, described as "sRGB IEC61966-2.1"
    TableBased,  ///< LUT-based: A2B0 (perceptual) as Adobe RGB, A2B1 (colorimetric) as Display P3
    Grey,        ///< a grey profile, which an RGB picture cannot use
    Cmyk,        ///< a CMYK printer profile (A2B0 only) whose inks are a little weaker than the naive ones
};

[[nodiscard]] QByteArray testProfile(TestProfile which);

/// `profile` cut to its first half: the tag table points past the end.
[[nodiscard]] QByteArray truncatedProfile(const QByteArray& profile);
/// A Display P3 profile whose tag count claims four billion tags.
[[nodiscard]] QByteArray hugeTagCountProfile();
/// A small profile whose A2B0 table claims a 255³ grid of 16-bit samples that it does not hold.
[[nodiscard]] QByteArray hugeTableProfile();

/// A small picture of saturated colours, greys and mixtures, every pixel opaque.
[[nodiscard]] QImage colourfulImage(int width = 48, int height = 32);

/// `jpeg` with `profile` put in APP2 ICC_PROFILE segments right after its start, `chunk` bytes of it a
/// segment (several segments where it is longer).
[[nodiscard]] QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& profile, int chunk = 60000);
/// A PNG of `image` with an iCCP chunk holding `profile` (written by Qt's PNG writer).
[[nodiscard]] QByteArray pngWithProfile(const QImage& image, const QByteArray& profile);
/// A PNG of `image` with cHRM (x, y of white, red, green, blue in hundred-thousandths) and gAMA chunks.
[[nodiscard]] QByteArray pngWithChromaticities(const QImage& image, const std::uint32_t (&chrm)[8], std::uint32_t gama);
/// A JPEG of `image` at quality 100, without any profile.
[[nodiscard]] QByteArray plainJpeg(const QImage& image);

/// CMYK samples (C, M, Y, K a byte each, ink amounts 0 to 255) of a width × height picture of many mixtures.
[[nodiscard]] std::vector<std::uint8_t> cmykSamples(int width, int height);
/// A CMYK JPEG of `samples` at quality 100, written by libjpeg-turbo: stored inverted with an Adobe segment
/// where `adobe`, else as they are without one; with `profile` in APP2 where it is not empty.
[[nodiscard]] QByteArray cmykJpeg(const std::vector<std::uint8_t>& samples, int width, int height, bool adobe,
                                  const QByteArray& profile = {});
/// The samples libjpeg-turbo decodes from a CMYK JPEG, as stored (inverted ones stay inverted).
[[nodiscard]] std::vector<std::uint8_t> decodedCmyk(const QByteArray& jpeg);

/// `image` (RGB32) converted by Little CMS straight from `profile` to its built-in sRGB with `intent`
/// (black-point compensation with the relative colorimetric intent), 8 bits to 8 bits.
[[nodiscard]] QImage lcmsConverted(const QImage& image, const QByteArray& profile, std::uint32_t intent);

/// The largest difference of any channel of any pixel between two pictures of one size.
[[nodiscard]] int largestDifference(const QImage& a, const QImage& b);

} // namespace tessly::test
