// SPDX-License-Identifier: MIT
#include "support/PictureFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include <array>
#include <functional>

namespace tessly::test {

namespace {

// Builds picture files byte by byte in memory, with the header fields and pixels set here or by
// the caller. The put helpers append numbers in either byte order, and the builders for each
// format put headers, palettes and pixels together from them. Pixels come from channel() and
// paletteWord(), or from an image or samples the caller passes. Some builders write headers that
// claim a size, with little or no pixel data behind them. encoded() differs: it hands the image to
// Qt's writer.
void put16le(QByteArray& out, std::uint32_t value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void put32le(QByteArray& out, std::uint32_t value)
{
    put16le(out, value & 0xffff);
    put16le(out, value >> 16);
}

void put16be(QByteArray& out, std::uint32_t value)
{
    out.append(char((value >> 8) & 0xff));
    out.append(char(value & 0xff));
}

void put32be(QByteArray& out, std::uint32_t value)
{
    put16be(out, value >> 16);
    put16be(out, value & 0xffff);
}

// The CRC-32 that PNG chunks carry, taken a byte at a time. The table is made once, on the first
// call; starting from all ones and inverting the end result are part of the checksum's definition.
std::uint32_t crc32(const QByteArray& bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (const char byte : bytes)
        c = table[(c ^ uchar(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

QByteArray zlibStream(const QByteArray& data) { return qCompress(data).mid(4); } // qCompress puts a length first

QByteArray bitmapFile(const QByteArray& info, const QByteArray& palette, const QByteArray& pixels)
{
    QByteArray out("BM");
    // The file header has 14 bytes, so 40 bytes of info and no palette put the pixels at 54.
    const int start = 14 + int(info.size() + palette.size());
    put32le(out, std::uint32_t(start + pixels.size()));
    put32le(out, 0);
    put32le(out, std::uint32_t(start));
    return out + info + palette + pixels;
}

// Writes the first 40 bytes that the BMP info headers share. `headerBytes` goes only into the size
// field: for a longer header the caller must append the rest.
QByteArray infoHeader(int headerBytes, QSize size, bool topDown, int bits, int compression, int pixelBytes, int colours)
{
    QByteArray info;
    put32le(info, std::uint32_t(headerBytes));
    put32le(info, std::uint32_t(size.width()));
    put32le(info, std::uint32_t(topDown ? -size.height() : size.height()));
    put16le(info, 1);
    put16le(info, std::uint32_t(bits));
    put32le(info, std::uint32_t(compression));
    put32le(info, std::uint32_t(pixelBytes));
    // 2835 pixels a metre is 72 dots an inch.
    put32le(info, 2835);
    put32le(info, 2835);
    put32le(info, std::uint32_t(colours));
    put32le(info, 0);
    return info;
}

QByteArray palette(int colours)
{
    QByteArray out;
    for (int i = 0; i < colours; ++i)
        put32le(out, paletteWord(i) & 0xffffffu); // blue, green, red, reserved
    return out;
}

// A stored value that is never 0, so that no stored pixel looks like black.
int channel(int x, int y, int salt, int range) { return 1 + (x * (3 + salt) + y * (5 + 2 * salt)) % (range - 1); }

} // namespace

QByteArray encoded(const QImage& image, const char* format, int quality, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

std::uint32_t paletteWord(int index)
{
    // The steps are odd, so no part repeats within 256 entries. Entry 1 has 37 + 32 = 0x45 red,
    // 0x8b green and 0x75 blue: 0xff458b75.
    const auto part = [index](int step, int start) { return std::uint32_t((index * step + start) & 0xff); };
    return 0xff000000u | part(37, 0x20) << 16 | part(91, 0x30) << 8 | part(53, 0x40);
}

QByteArray bitmap(QSize size, BitmapLayout layout, int* pixelStart, int* rowBytes)
{
    const int w = size.width();
    const int h = size.height();
    // BMP rows are padded to whole 32-bit words: 5 pixels of 24 bits take 120 bits, so 4 words, 16
    // bytes.
    const int bytesPerRow = (w * layout.bits + 31) / 32 * 4;
    const int colours = layout.bits <= 8 ? 1 << layout.bits : 0;
    QByteArray pixels;
    for (int stored = 0; stored < h; ++stored) {
        const int y = layout.topDown ? stored : h - 1 - stored;
        QByteArray row(bytesPerRow, '\0');
        for (int x = 0; x < w; ++x) {
            const int r = channel(x, y, 0, 256);
            const int g = channel(x, y, 1, 256);
            const int b = channel(x, y, 2, 256);
            switch (layout.bits) {
            case 1:
            case 4:
            case 8: {
                // Entry 0 is kept for what the file does not hold.
                const int index = channel(x, y, 0, colours);
                // The leftmost pixel takes the highest bits. With 4 bits, x = 1 starts at bit 4
                // and shifts by 0, the low half of byte 0. With 1 bit `colours` is 2, so each
                // index is 1.
                const int bit = x * layout.bits;
                row[bit / 8] = char(uchar(row[bit / 8]) | index << (8 - layout.bits - bit % 8));
                break;
            }
            case 16: {
                // 5-6-5 bits with masks, 5-5-5 without. Small channel values shift down to 0, so
                // the lowest bit of blue is forced on to keep the word from being 0.
                const int word = layout.bitfields ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3 | 1)
                                                  : (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3 | 1);
                row[2 * x] = char(word & 0xff);
                row[2 * x + 1] = char(word >> 8);
                break;
            }
            case 24:
            case 32: {
                const int bytes = layout.bits / 8;
                row[bytes * x] = char(b);
                row[bytes * x + 1] = char(g);
                row[bytes * x + 2] = char(r);
                // With bitfields the fourth byte is an alpha from 128 to 255, 0x85 at x = 5;
                // otherwise it is unused and 0.
                if (bytes == 4)
                    row[bytes * x + 3] = char(layout.bitfields ? 0x80 | (x & 0x7f) : 0);
                break;
            }
            default:
                ADD_FAILURE() << "no bitmaps of " << layout.bits << " bits";
            }
        }
        pixels += row;
    }
    QByteArray info;
    if (layout.bits == 32 && layout.bitfields) {
        // infoHeader() gives 40 bytes, the masks 16, the colour space 4, the zeros 48 and the last
        // fields 16: the 124 that the header claims. Compression 3 means that the masks say where
        // each channel lies.
        info = infoHeader(124, size, layout.topDown, 32, 3, int(pixels.size()), 0);
        for (const std::uint32_t mask : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u})
            put32le(info, mask);
        put32le(info, 0x73524742);              // 'sRGB'
        info.append(QByteArray(36 + 12, '\0')); // end points and gamma, unused for sRGB
        for (const std::uint32_t field : {4u, 0u, 0u, 0u})
            put32le(info, field); // intent, profile offset and size, reserved
    } else if (layout.bits == 16 && layout.bitfields) {
        // Here the three masks stand after a 40-byte header, not in it, and push the pixels on to
        // 14 + 40 + 12 = 66.
        info = infoHeader(40, size, layout.topDown, 16, 3, int(pixels.size()), 0);
        for (const std::uint32_t mask : {0xf800u, 0x07e0u, 0x001fu})
            put32le(info, mask);
    } else {
        info = infoHeader(40, size, layout.topDown, layout.bits, 0, int(pixels.size()), colours);
    }
    // Must agree with the start that bitmapFile() works out; with 8 bits that is 14 + 40 + 1024 =
    // 1078. Either pointer may be null.
    if (pixelStart)
        *pixelStart = 14 + int(info.size()) + colours * 4;
    if (rowBytes)
        *rowBytes = bytesPerRow;
    return bitmapFile(info, palette(colours), pixels);
}

QByteArray runLengthBitmap(QSize size, const std::vector<RunLength>& steps)
{
    QByteArray pixels;
    for (const RunLength& step : steps) {
        // A step with a count is a run of one index. With a count of 0 it is a jump, and `index`
        // then holds the columns to move right and `rows` the rows to move up. Each value is cut
        // to one byte.
        if (step.count > 0) {
            pixels.append(char(step.count));
            pixels.append(char(step.index));
        } else {
            pixels.append("\0\2", 2);
            pixels.append(char(step.index));
            pixels.append(char(step.rows));
        }
    }
    pixels.append("\0\1", 2); // end of bitmap
    return bitmapFile(infoHeader(40, size, false, 8, 1, int(pixels.size()), 256), palette(256), pixels);
}

QByteArray topDownBitmapHeader(QSize size) { return bitmapFile(infoHeader(40, size, true, 24, 0, 0, 0), {}, {}); }

namespace {

// A GIF89a with a global table of 256 colours and one frame whose pixels `indexAt` gives; 9-bit codes.
QByteArray gifFile(QSize screen, QRect frame, const std::function<std::uint32_t(int)>& tableWord,
                   const std::function<int(int, int)>& indexAt, int transparent)
{
    QByteArray out("GIF89a");
    put16le(out, std::uint32_t(screen.width()));
    put16le(out, std::uint32_t(screen.height()));
    out.append(char(0xf7)); // a global table of 256 colours
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t word = tableWord(i);
        out.append(char(word >> 16));
        out.append(char(word >> 8));
        out.append(char(word));
    }
    if (transparent >= 0) {
        out.append("\x21\xf9\x04\x01", 4); // a graphic control extension naming a transparent index
        put16le(out, 0);
        out.append(char(transparent));
        out.append('\0');
    }
    out.append(',');
    put16le(out, std::uint32_t(frame.left()));
    put16le(out, std::uint32_t(frame.top()));
    put16le(out, std::uint32_t(frame.width()));
    put16le(out, std::uint32_t(frame.height()));
    out.append('\0');
    out.append(char(8)); // minimum code size

    // Literal codes only, with a clear code often enough that the codes never grow past 9 bits.
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    QByteArray data;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    const auto putCode = [&](int code) {
        pending |= std::uint32_t(code) << pendingBits;
        // GIF packs codes from the low bit up. From an empty buffer, the clear code 0x100 sends
        // out one byte, 00, and leaves one bit, 1, for the next code to join; at most 7 bits are
        // left over.
        for (pendingBits += 9; pendingBits >= 8; pendingBits -= 8) {
            data.append(char(pending & 0xff));
            pending >>= 8;
        }
    };
    putCode(kClear);
    int sinceClear = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            // At most 249 literals follow a clear. The first adds no entry and the others one
            // each, so the decoder's table reaches 505, short of the 512 where codes grow to 10
            // bits.
            if (++sinceClear == 250) {
                putCode(kClear);
                sinceClear = 1;
            }
            putCode(indexAt(x, y));
        }
    }
    putCode(kEnd);
    if (pendingBits > 0)
        data.append(char(pending & 0xff));
    // Data goes in blocks with a length byte, so at most 255 each: 300 bytes make 255 and 45. An
    // empty block ends them.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size()));
        out += block;
    }
    out.append('\0');
    out.append(';');
    return out;
}

} // namespace

QByteArray gif(QSize screen, QRect frame)
{
    // channel() gives 1 to 255 here, so index 0 never appears in the frame, and x and y count from
    // the frame's corner, not the screen's.
    return gifFile(
        screen, frame, paletteWord, [](int x, int y) { return channel(x, y, 0, 256); }, -1);
}

QByteArray gif(const QImage& indexed, int transparent)
{
    EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
    const QList<QRgb> table = indexed.colorTable();
    return gifFile(
        indexed.size(), indexed.rect(), [&table](int i) { return i < table.size() ? std::uint32_t(table[i]) : 0u; },
        [&indexed](int x, int y) { return indexed.pixelIndex(x, y); }, transparent);
}

QByteArray tga(QSize size)
{
    QByteArray out;
    out.append(char(3)); // an image ID of three bytes keeps the ICO reader from taking the file for a cursor
    out.append('\0');
    out.append(char(2)); // uncompressed true colour
    out.append(QByteArray(5, '\0'));
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, std::uint32_t(size.width()));
    put16le(out, std::uint32_t(size.height()));
    out.append(char(24));
    out.append(char(0x20)); // rows from the top
    out.append("abc");
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            out.append(char(channel(x, y, 2, 256)));
            out.append(char(channel(x, y, 1, 256)));
            out.append(char(channel(x, y, 0, 256)));
        }
    }
    put32le(out, 0);
    put32le(out, 0);
    out.append("TRUEVISION-XFILE.", 18); // with its terminating zero
    return out;
}

QByteArray tgaWithAlpha(const QImage& argb)
{
    EXPECT_EQ(argb.format(), QImage::Format_ARGB32);
    // No image ID, which Qt's reader would skip twice, taking its length of pixels for the ID's. The ICO
    // reader would then take the file for a cursor; an x origin of 256 lands where it wants a reserved 0.
    QByteArray out;
    out.append('\0');
    out.append('\0');
    out.append(char(2)); // uncompressed true colour
    out.append(QByteArray(5, '\0'));
    put16le(out, 256);
    put16le(out, 0);
    put16le(out, std::uint32_t(argb.width()));
    put16le(out, std::uint32_t(argb.height()));
    out.append(char(32));
    out.append(char(0x28)); // rows from the top, 8 bits of alpha
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x)
            put32le(out, argb.pixel(x, y)); // blue, green, red, alpha
    }
    put32le(out, 0);
    put32le(out, 0);
    out.append("TRUEVISION-XFILE.", 18);
    return out;
}

QByteArray bitmapWithAlpha(const QImage& argb, int headerBytes, int compression)
{
    EXPECT_EQ(argb.format(), QImage::Format_ARGB32);
    QByteArray pixels;
    for (int y = argb.height() - 1; y >= 0; --y) {
        for (int x = 0; x < argb.width(); ++x)
            put32le(pixels, argb.pixel(x, y));
    }
    // Below 108 the file gets the 40-byte header with the four masks after it, 56 bytes in all,
    // while the size field says 40. From 108 up the masks are part of the header and the fields
    // below fill it.
    QByteArray info
        = infoHeader(headerBytes < 108 ? 40 : headerBytes, argb.size(), false, 32, compression, int(pixels.size()), 0);
    for (const std::uint32_t mask : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u})
        put32le(info, mask);
    if (headerBytes >= 108) {
        put32le(info, 0x73524742);              // 'sRGB'
        info.append(QByteArray(36 + 12, '\0')); // end points and gamma, unused for sRGB
    }
    if (headerBytes >= 124) {
        for (const std::uint32_t field : {4u, 0u, 0u, 0u})
            put32le(info, field); // intent, profile offset and size, reserved
    }
    EXPECT_EQ(info.size(), headerBytes < 108 ? 56 : headerBytes);
    return bitmapFile(info, {}, pixels);
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    // The length counts the data alone, but the checksum covers the type as well.
    put32be(out, std::uint32_t(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out += typed;
    put32be(out, crc32(typed));
    return out;
}

namespace {

QByteArray rgbHeaderChunk(QSize size)
{
    QByteArray header;
    put32be(header, std::uint32_t(size.width()));
    put32be(header, std::uint32_t(size.height()));
    header.append("\x08\x02\0\0\0", 5); // 8 bits, RGB, deflate, no filter choice, no interlacing
    return pngChunk("IHDR", header);
}

} // namespace

QByteArray png(QSize size, int colourType, const QByteArray& samples, const QByteArray& chunks)
{
    // Indexed by PNG colour type: grey 1, RGB 3, palette 1, grey with alpha 2, RGBA 4. Types 1 and
    // 5 don't exist and have 0.
    static constexpr int kSamplesPerPixel[] = {1, 0, 3, 1, 2, 0, 4};
    const int rowBytes = size.width() * kSamplesPerPixel[colourType];
    EXPECT_EQ(samples.size(), qsizetype(rowBytes) * size.height());
    QByteArray header;
    put32be(header, std::uint32_t(size.width()));
    put32be(header, std::uint32_t(size.height()));
    header.append(char(8));
    header.append(char(colourType));
    header.append("\0\0\0", 3); // deflate, no filter choice, no interlacing
    QByteArray filtered;
    for (int y = 0; y < size.height(); ++y) {
        filtered.append('\0'); // no filter
        filtered += samples.mid(qsizetype(y) * rowBytes, rowBytes);
    }
    // `chunks` land between IHDR and IDAT, where a palette must be; colour type 3 needs one there.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + chunks
           + pngChunk("IDAT", zlibStream(filtered)) + pngChunk("IEND", {});
}

QByteArray pngClaiming(QSize size, const QByteArray& rest)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + rgbHeaderChunk(size) + rest;
}

QByteArray mng(QSize size)
{
    QByteArray header;
    for (const std::uint32_t field : {std::uint32_t(size.width()), std::uint32_t(size.height()), 1u, 0u, 0u, 0u, 1u})
        put32be(header, field);
    // The ten bytes of data are one filter byte and three RGB pixels, one row of a picture 3 wide,
    // whatever `size` claims.
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", header) + rgbHeaderChunk(size)
           + pngChunk("IDAT", zlibStream(QByteArray(10, '\0'))) + pngChunk("IEND", {}) + pngChunk("MEND", {});
}

QByteArray icns(const QByteArray& png)
{
    QByteArray entry("ic10");
    // Both lengths count their own 8-byte headers: a PNG of 100 gives 108 here and 116 for the
    // file.
    put32be(entry, std::uint32_t(8 + png.size()));
    QByteArray out("icns");
    put32be(out, std::uint32_t(8 + entry.size() + png.size()));
    return out + entry + png;
}

QByteArray iconHoldingPng(QSize claimed, const QByteArray& png)
{
    QByteArray out;
    put16le(out, 0);
    put16le(out, 1);                          // an icon
    put16le(out, 1);                          // one entry
    out.append(char(claimed.width() & 0xff)); // 0 stands for 256
    out.append(char(claimed.height() & 0xff));
    out.append('\0');
    out.append('\0');
    put16le(out, 1);
    put16le(out, 32);
    put32le(out, std::uint32_t(png.size()));
    // The PNG starts after 6 bytes of header and one entry of 16.
    put32le(out, 22);
    return out + png;
}

QByteArray tiffStructure(ByteOrder order, const std::vector<TiffEntry>& entries, std::uint32_t directory)
{
    const bool big = order == ByteOrder::Motorola;
    const auto put16 = [big](QByteArray& out, std::uint32_t v) { big ? put16be(out, v) : put16le(out, v); };
    const auto put32 = [big](QByteArray& out, std::uint32_t v) { big ? put32be(out, v) : put32le(out, v); };
    QByteArray out(big ? "MM" : "II");
    put16(out, 42);
    put32(out, directory);
    // Zeros fill the gap between the 8-byte header and the directory. For an offset of 8 or less
    // there is none, and the entries follow the header directly.
    out.append(QByteArray(qMax<qsizetype>(0, qsizetype(directory) - out.size()), '\0'));
    put16(out, std::uint32_t(entries.size()));
    for (const TiffEntry& entry : entries) {
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, entry.count);
        if (entry.type == kTiffShort) {
            // A short stands in the first two bytes of the four-byte field in either byte order.
            // In Motorola order 6 is 00 06 00 00; put32 would give 00 00 00 06, which reads as 0.
            put16(out, entry.value);
            put16(out, 0);
        } else {
            put32(out, entry.value);
        }
    }
    put32(out, 0); // no next directory
    return out;
}

QByteArray tiffClaiming(QSize size)
{
    const auto width = std::uint32_t(size.width());
    const auto height = std::uint32_t(size.height());
    // TIFF wants the entries in rising order of tag. The strip they point to isn't written, so the
    // file holds the claim and no pixels.
    return tiffStructure(ByteOrder::Intel, {
                                               {0x0100, kTiffLong, 1, width},
                                               {0x0101, kTiffLong, 1, height},
                                               {0x0102, kTiffShort, 1, 8},     // bits per sample
                                               {0x0103, kTiffShort, 1, 1},     // no compression
                                               {0x0106, kTiffShort, 1, 1},     // black is zero
                                               {0x0111, kTiffLong, 1, 4096},   // the strip's offset
                                               {0x0115, kTiffShort, 1, 1},     // one sample a pixel
                                               {0x0116, kTiffLong, 1, height}, // rows in the strip
                                               {0x0117, kTiffLong, 1, width * height},
                                           });
}

QByteArray jpegSegment(unsigned char marker, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(0xff));
    out.append(char(marker));
    // The length counts its own two bytes but not the marker, so 4 bytes of payload give 6. It has
    // 16 bits, so a payload can have at most 65533.
    put16be(out, std::uint32_t(payload.size() + 2));
    return out + payload;
}

QByteArray exifSegment(int value, ByteOrder order)
{
    const std::vector<TiffEntry> entries = {
        {0x0100, kTiffLong, 1, 64}, // image width
        {0x0101, kTiffLong, 1, 32}, // image length
        {kOrientationTag, kTiffShort, 1, std::uint32_t(value)},
        {0x0128, kTiffShort, 1, 2}, // resolution unit
    };
    // The name needs both its zeros, and offsets in the TIFF structure count from just after them.
    return jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + tiffStructure(order, entries));
}

QByteArray xmpSegment()
{
    // EXIF and XMP share this marker, and readers tell them apart by the name in front, here 28
    // characters and a zero.
    return jpegSegment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
                                 + "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                                   "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                   "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                   "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
                                   "tiff:Orientation=\"1\"/>"
                                   "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
}

QByteArray withSegments(QByteArray jpeg, const std::vector<QByteArray>& segments)
{
    qsizetype at = 2;
    // A JFIF segment must stay first, so the insertion point moves past it: its length of 16 gives
    // 4 + 16 = 20. Without one it is 2, just after the start marker.
    if (uchar(jpeg[2]) == 0xff && uchar(jpeg[3]) == 0xe0)
        at = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    // Inserting each at the same place from last to first leaves them in the order given.
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment)
        jpeg.insert(at, *segment);
    return jpeg;
}

} // namespace tessly::test
