// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The HEIC and AVIF fixtures: what each holds, shared by the program that encodes them
// (MakeHeifFixtures.cpp) and the tests that read them. Every one is coded losslessly in RGB, so that a
// test knows each pixel exactly.
namespace tessly::test::heif {

struct Sample {
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    std::uint32_t alpha; // full strength where a file has no alpha
};

/// The stored pixel (x, y) of a fixture of `bits` bits a sample: every value from 0 to full strength
/// turns up, with fractions of an 8-bit level of every kind; `variant` gives another picture of the same
/// kind. With `alpha`, column 0 is fully transparent and column 1 opaque.
[[nodiscard]] constexpr Sample samplePixel(int x, int y, int bits, bool alpha, int variant = 0)
{
    const std::uint32_t max = (std::uint32_t{1} << bits) - 1;
    const auto value
        = [&](int channel) { return std::uint32_t(x * 37 + y * 101 + channel * 53 + variant * 29) % (max + 1); };
    std::uint32_t a = max;
    if (alpha)
        a = x == 0 ? 0 : x == 1 ? max : std::uint32_t(x * 59 + y * 31) % (max + 1);
    return {value(0), value(1), value(2), a};
}

/// The pixel (x, y) of the larger fixtures, which have to be whole coded blocks of 64 × 64: a gradient that
/// their lossless coding packs small, every pixel of a 128 × 128 square its own; `variant` 1 runs the other
/// way.
[[nodiscard]] constexpr Sample gradientPixel(int x, int y, int variant = 0)
{
    if (variant == 1) {
        x = 127 - x;
        y = 127 - y;
    }
    return {std::uint32_t(x * 2), std::uint32_t(y * 2), std::uint32_t((x + y) & 0xff), 0xff};
}

enum class Codec { Hevc, Av1 };

/// One fixture made straight by libheif's encoder.
struct Encoded {
    const char* file;
    Codec codec;
    int width;
    int height;
    int bits;
    bool alpha;
    int orientation = 1; // as Exif numbers it; libheif writes it as irot and imir
};

inline constexpr Encoded kEncoded[] = {
    {"rgb8.heic", Codec::Hevc, 24, 16, 8, false},      {"rgb10.heic", Codec::Hevc, 24, 16, 10, false},
    {"rgb12.heic", Codec::Hevc, 24, 16, 12, false},    {"alpha8.heic", Codec::Hevc, 24, 16, 8, true},
    {"alpha10.heic", Codec::Hevc, 24, 16, 10, true},   {"rgb8.avif", Codec::Av1, 24, 16, 8, false},
    {"rgb12.avif", Codec::Av1, 24, 16, 12, false},     {"alpha8.avif", Codec::Av1, 24, 16, 8, true},
    {"orient2.heic", Codec::Hevc, 12, 8, 8, false, 2}, {"orient3.heic", Codec::Hevc, 12, 8, 8, false, 3},
    {"orient4.heic", Codec::Hevc, 12, 8, 8, false, 4}, {"orient5.heic", Codec::Hevc, 12, 8, 8, false, 5},
    {"orient6.heic", Codec::Hevc, 12, 8, 8, false, 6}, {"orient7.heic", Codec::Hevc, 12, 8, 8, false, 7},
    {"orient8.heic", Codec::Hevc, 12, 8, 8, false, 8}, {"orient5.avif", Codec::Av1, 12, 8, 8, false, 5},
};

/// A grid of 2 × 2 tiles of 64 × 64, cut by the grid to kGridWidth × kGridHeight, as phones store their
/// photos: its pixel (x, y) is gradientPixel(x, y).
inline constexpr const char* kGridFile = "grid.heic";
inline constexpr int kGridTile = 64;
inline constexpr int kGridWidth = 120;
inline constexpr int kGridHeight = 100;

/// A 64 × 64 picture of gradientPixel() cropped by a clap to kCropWidth × kCropHeight from (kCropLeft,
/// kCropTop), then turned by an irot of a quarter anticlockwise, then mirrored by an imir of axis 0 (its
/// top and bottom exchanged), in that order.
inline constexpr const char* kTransformsFile = "transforms.heic";
/// The same with the three transforms listed before the other properties (ispe among them).
inline constexpr const char* kTransformsFirstFile = "transforms-first.heic";
inline constexpr int kTransformsSide = 64;
inline constexpr int kCropLeft = 6;
inline constexpr int kCropTop = 10;
inline constexpr int kCropWidth = 40;
inline constexpr int kCropHeight = 24;

/// An AVIF of 64 × 64 of gradientPixel(), for the window's tests, which save it as a JPEG.
inline constexpr const char* kGradientAvifFile = "gradient.avif";
inline constexpr int kGradientAvifSide = 64;

/// Two pictures of 64 × 64, gradientPixel() variant 0 and then variant 1, the second one the primary, with
/// a thumbnail of variant 0 at 32 × 32.
inline constexpr const char* kSeveralFile = "several.heic";
inline constexpr int kSeveralSide = 64;

/// Monochrome pictures of 10 and 12 bits in limited range (black at 16, white at 235, scaled to the depth):
/// the stored grey of pixel (x, y) runs from a little below black to a little above white.
struct LimitedGrey {
    const char* file;
    Codec codec;
    int bits;
};
inline constexpr int kLimitedGreyWidth = 32;
inline constexpr int kLimitedGreyHeight = 8;
inline constexpr LimitedGrey kLimitedGrey[] = {
    {"grey10-limited.heic", Codec::Hevc, 10},
    {"grey12-limited.heic", Codec::Hevc, 12},
};

[[nodiscard]] constexpr std::uint32_t limitedGrey(int x, int y, int bits)
{
    const std::int64_t black = std::int64_t{16} << (bits - 8);
    const std::int64_t white = std::int64_t{235} << (bits - 8);
    const std::int64_t step = std::int64_t{1} << (bits - 8);
    const std::int64_t count = kLimitedGreyWidth * kLimitedGreyHeight;
    const std::int64_t i = std::int64_t{y} * kLimitedGreyWidth + x;
    return std::uint32_t(black - 4 * step + i * (white - black + 8 * step) / (count - 1));
}

/// samplePixel() of 8 bits with alpha, its alpha a picture of its own stored in limited range, as
/// limitedAlphaStored() gives it, whose colr box says so.
inline constexpr const char* kLimitedAlphaFile = "alpha-limited.heic";
inline constexpr int kLimitedAlphaWidth = 24;
inline constexpr int kLimitedAlphaHeight = 16;

[[nodiscard]] constexpr std::uint32_t limitedAlphaStored(std::uint32_t alpha) { return 16 + (alpha * 219 + 127) / 255; }

/// The colour fixtures: samplePixel() pictures of 8 bits, 24 × 16, each with a colour description of its
/// own in its colr box: an ICC profile (ColourFixtures.h) or nclx primaries and transfer.
enum class Colour { DisplayP3Profile, AdobeRgbProfile, Bt2020Nclx, PqNclx };

struct ColourEncoded {
    const char* file;
    Codec codec;
    Colour colour;
};

inline constexpr int kColourWidth = 24;
inline constexpr int kColourHeight = 16;
inline constexpr ColourEncoded kColourEncoded[] = {
    {"p3.heic", Codec::Hevc, Colour::DisplayP3Profile},
    {"adobergb.heic", Codec::Hevc, Colour::AdobeRgbProfile},
    {"p3.avif", Codec::Av1, Colour::DisplayP3Profile},
    {"bt2020.avif", Codec::Av1, Colour::Bt2020Nclx},
    {"pq.avif", Codec::Av1, Colour::PqNclx},
};

} // namespace tessly::test::heif
