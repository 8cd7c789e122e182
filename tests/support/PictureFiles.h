// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

// Picture files made byte by byte, for the formats and the damage that Qt's writers do not produce.
namespace tessly::test {

/// `image` encoded by Qt's writer for `format`; fails the calling test when it cannot.
[[nodiscard]] QByteArray encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false);

/// The colour of entry `index` of the palettes below: no two entries alike, entry 0 a dark blue-grey.
[[nodiscard]] std::uint32_t paletteWord(int index);

struct BitmapLayout {
    int bits = 24;          ///< 1, 4, 8, 16, 24 or 32
    bool topDown = false;   ///< rows stored from the top (a negative height)
    bool bitfields = false; ///< 16 bits as 5-6-5 (else 5-5-5); 32 bits with an alpha mask in a version 5 header
};

/// A BMP of `size` with an own pattern in every stored pixel (a palette of paletteWord() for 8 bits and
/// fewer). `pixelStart` receives the offset of the pixel data and `rowBytes` the stored bytes of a row.
[[nodiscard]] QByteArray bitmap(QSize size, BitmapLayout layout, int* pixelStart = nullptr, int* rowBytes = nullptr);

/// One step of an 8-bit run-length bitmap: a run of `count` pixels of palette `index`, or (count 0) a
/// jump of `index` columns and `rows` rows.
struct RunLength {
    int count;
    int index;
    int rows = 0;
};

/// An 8-bit run-length BMP of `size` drawn by `steps` from the bottom-left, ending the bitmap after them.
[[nodiscard]] QByteArray runLengthBitmap(QSize size, const std::vector<RunLength>& steps);

/// A top-down 24-bit BMP header claiming `size`, with no pixels.
[[nodiscard]] QByteArray topDownBitmapHeader(QSize size);

/// A GIF with a logical screen of `screen` and one frame at `frame` in palette colours; 9-bit codes.
[[nodiscard]] QByteArray gif(QSize screen, QRect frame);

/// A GIF of `indexed` (Format_Indexed8) as one frame that fills the screen, its colour table padded to 256
/// entries with black; palette index `transparent` is the frame's transparent colour (none when negative).
[[nodiscard]] QByteArray gif(const QImage& indexed, int transparent);

/// An uncompressed 24-bit TGA with an image ID and the version 2 footer (Qt reads no other kind).
[[nodiscard]] QByteArray tga(QSize size);

/// The same kind of TGA in 32 bits, 8 of them alpha, holding `argb` (Format_ARGB32, not premultiplied).
[[nodiscard]] QByteArray tgaWithAlpha(const QImage& argb);

/// A bottom-up 32-bit BMP of `argb` (Format_ARGB32, not premultiplied) with masks for red, green, blue and
/// alpha, in a header of `headerBytes`: 108 (version 4) or 124 (version 5), whose masks stand inside it, or
/// 40, followed by the four masks. `compression` is what the header says: 3 (bit fields) or, with 40 bytes,
/// 6 (bit fields with alpha).
[[nodiscard]] QByteArray bitmapWithAlpha(const QImage& argb, int headerBytes, int compression = 3);

/// A PNG chunk: length, type, data and CRC.
[[nodiscard]] QByteArray pngChunk(const char* type, const QByteArray& data);

/// An 8-bit PNG of `size` in `colourType` (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA) whose rows hold
/// `samples` (without filter bytes), with `chunks` (PLTE, tRNS) before its pixel data.
[[nodiscard]] QByteArray png(QSize size, int colourType, const QByteArray& samples, const QByteArray& chunks = {});

/// A PNG signature and an IHDR chunk claiming `size` of 8-bit RGB, then `rest` (its other chunks).
[[nodiscard]] QByteArray pngClaiming(QSize size, const QByteArray& rest = QByteArray());

/// A TIFF of 8-bit grey claiming `size`, whose one strip lies past the end of the file.
[[nodiscard]] QByteArray tiffClaiming(QSize size);

/// An MNG whose header and one embedded PNG claim `size`, with a handful of compressed bytes.
[[nodiscard]] QByteArray mng(QSize size);

/// An Apple icon file holding `png` as its one entry.
[[nodiscard]] QByteArray icns(const QByteArray& png);

/// A Windows icon whose directory claims `claimed` (at most 256) for its one entry, `png`.
[[nodiscard]] QByteArray iconHoldingPng(QSize claimed, const QByteArray& png);

enum class ByteOrder { Intel, Motorola };

/// One entry of a TIFF directory; `value` goes left-justified into the value field.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
};

inline constexpr std::uint16_t kTiffShort = 3;
inline constexpr std::uint16_t kTiffLong = 4;
inline constexpr std::uint16_t kOrientationTag = 0x0112;

/// A TIFF structure: header in `order` and one directory of `entries` at offset `directory`.
[[nodiscard]] QByteArray tiffStructure(ByteOrder order, const std::vector<TiffEntry>& entries,
                                       std::uint32_t directory = 8);

/// A JPEG marker segment: 0xff, `marker`, the length and `payload`.
[[nodiscard]] QByteArray jpegSegment(unsigned char marker, const QByteArray& payload);

/// An APP1 Exif segment whose first directory holds a few entries and the orientation `value` as a SHORT.
[[nodiscard]] QByteArray exifSegment(int value, ByteOrder order);

/// An APP1 XMP packet, as editors write it; it names orientation 1, which readers must not take from it.
[[nodiscard]] QByteArray xmpSegment();

/// `jpeg` with `segments` put right after its start (and the JFIF APP0 segment when there is one).
[[nodiscard]] QByteArray withSegments(QByteArray jpeg, const std::vector<QByteArray>& segments);

} // namespace tessly::test
