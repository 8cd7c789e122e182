// SPDX-License-Identifier: MIT
// The window's icon and stored pictures, read without QImageReader, come out as Qt's own readers give them.

#include "app/StoredPictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessly {
namespace {

// Checks that iconBitmaps, storedIcon and storedJpeg give the sizes and pixels that Qt's own
// readers give. iconFile lays out a whole icon file in memory through putLe, which stores a
// number's lowest bytes first in an array already long enough. The tests read those bytes, or a
// built-in resource, both ways and compare the two images through expectSamePixels. A last group
// damages one property of a good icon at a time and expects an empty list back.
void putLe(QByteArray& bytes, qsizetype at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// An icon file of one uncompressed 24-bit bitmap: pixel (x, y) has the colour `colour(x, y)` and is masked
// where `masked(x, y)`.
QByteArray iconFile(int width, int height, const std::function<QRgb(int, int)>& colour,
                    const std::function<bool(int, int)>& masked)
{
    // Both kinds of row are padded to a multiple of 4 bytes: a width of 5 takes 15 colour bytes,
    // stored as 16, and a width of 33 takes 33 mask bits, stored as 8 bytes.
    const int colourRow = (width * 3 + 3) / 4 * 4;
    const int maskRow = (width + 31) / 32 * 4;
    const int imageBytes = 40 + (colourRow + maskRow) * height;
    QByteArray bytes(6 + 16 + imageBytes, '\0');
    putLe(bytes, 2, 1, 2); // an icon
    putLe(bytes, 4, 1, 2); // one image
    // One byte cannot hold 256, so the directory entry stores that side as 0.
    bytes[6] = static_cast<char>(width == 256 ? 0 : width);
    bytes[7] = static_cast<char>(height == 256 ? 0 : height);
    putLe(bytes, 10, 1, 2);
    putLe(bytes, 12, 24, 2);
    putLe(bytes, 14, static_cast<std::uint32_t>(imageBytes), 4);
    putLe(bytes, 18, 22, 4);
    putLe(bytes, 22, 40, 4);
    putLe(bytes, 26, static_cast<std::uint32_t>(width), 4);
    // The bitmap header counts the colour rows and the mask rows together, hence twice the
    // picture's height.
    putLe(bytes, 30, static_cast<std::uint32_t>(2 * height), 4);
    putLe(bytes, 34, 1, 2);
    putLe(bytes, 36, 24, 2);
    const int colours = 22 + 40;
    const int mask = colours + colourRow * height;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom up: y = 0 goes to the last row of both the colours and the mask.
        const int row = height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            bytes[colours + row * colourRow + 3 * x] = static_cast<char>(qBlue(c));
            bytes[colours + row * colourRow + 3 * x + 1] = static_cast<char>(qGreen(c));
            bytes[colours + row * colourRow + 3 * x + 2] = static_cast<char>(qRed(c));
            // The leftmost pixel has the highest bit: x = 9 sets 0x40 in the row's second byte.
            // The OR keeps the bits already set for its neighbours.
            if (masked(x, y))
                bytes[mask + row * maskRow + x / 8]
                    = static_cast<char>(bytes[mask + row * maskRow + x / 8] | (0x80 >> (x % 8)));
        }
    }
    return bytes;
}

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value. If the open
// fails, the test is marked as failed and goes on.
QByteArray resource(const char* path)
{
    QFile file(QString::fromLatin1(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

// What Qt's ICO plugin reads from `ico`, for comparison.
QImage qtsIcoReading(const QByteArray& ico) { return QImage::fromData(ico, "ICO"); }

// A failed ASSERT leaves only this helper, at the first differing pixel; the calling test
// continues.
void expectSamePixels(const QImage& actual, const QImage& expected)
{
    // Two null images have equal sizes and no pixels to compare, so without this check they would
    // pass.
    ASSERT_FALSE(expected.isNull());
    ASSERT_EQ(actual.size(), expected.size());
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < e.height(); ++y)
        for (int x = 0; x < e.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), e.pixel(x, y)) << "x=" << x << " y=" << y;
}

// Every bitmap of the stored icon, at each of its sizes, as Qt's ICO reader reads the entry of that size.
TEST(StoredPictures, TheStoredIconReadsAsQtsIcoReaderReadsIt)
{
    const QByteArray ico = resource(":/tessly.ico");
    const std::vector<QImage> read = iconBitmaps(ico);
    ASSERT_GE(read.size(), 2u);
    QBuffer buffer;
    buffer.setData(ico);
    QImageReader qt(&buffer, "ICO");
    // Keyed by width, which is how the loop below finds the partner of each bitmap.
    std::map<int, QImage> qtsBySide;
    for (int i = 0; i < qt.imageCount(); ++i) {
        ASSERT_TRUE(qt.jumpToImage(i));
        const QImage image = qt.read();
        qtsBySide[image.width()] = image;
    }
    const QIcon icon = storedIcon(QStringLiteral(":/tessly.ico"));
    for (const QImage& image : read) {
        SCOPED_TRACE(image.width());
        // A width that Qt did not report makes operator[] insert a null image, and the helper
        // fails on that.
        expectSamePixels(image, qtsBySide[image.width()]);
        expectSamePixels(icon.pixmap(image.size()).toImage(), qtsBySide[image.width()]);
    }
}

// Widths that pad the colour rows and the mask rows differently; the first row is the file's last.
TEST(StoredPictures, PaddedRowsReadAsQtsIcoReaderReadsThem)
{
    const auto colour = [](int x, int y) { return qRgb(x * 37 % 256, y * 53 % 256, (x + y) * 11 % 256); };
    // The colour rows get 1 byte of padding at the first four widths and none at 256; the mask
    // rows take 4, 4, 4, 8 and 32 bytes.
    for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(9, 2), QSize(33, 4), QSize(256, 3)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QByteArray ico = iconFile(size.width(), size.height(), colour, [](int, int) { return false; });
        const std::vector<QImage> images = iconBitmaps(ico);
        ASSERT_EQ(images.size(), 1u);
        const QImage& read = images.front();
        expectSamePixels(read, qtsIcoReading(ico));
        // A fixed expectation beside Qt's reading, on the row stored first: for 5x3 it is qRgb(0,
        // 106, 22).
        EXPECT_EQ(read.pixel(0, size.height() - 1), qRgb(0, (size.height() - 1) * 53 % 256, (size.height() - 1) * 11));
    }
}

TEST(StoredPictures, AnyOtherIconFileGivesNoImage)
{
    const QByteArray good = iconFile(
        4, 4, [](int, int) { return qRgb(200, 10, 10); }, [](int, int) { return false; });
    // The unchanged file must be readable, or the empty results below would prove nothing about
    // the changes.
    ASSERT_EQ(iconBitmaps(good).size(), 1u);
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> change;
    };
    // The good file has 126 bytes: 22 of directory, 40 of header, 48 of colours from byte 62 and
    // 16 of mask from byte 110. Byte 122 thus starts the mask of the top row, and 0x80 there masks
    // its leftmost pixel.
    const std::vector<Case> cases = {
        {"a transparent pixel", [](QByteArray& b) { b[b.size() - 4] = static_cast<char>(0x80); }},
        {"a count of two over one entry", [](QByteArray& b) { putLe(b, 4, 2, 2); }},
        {"a cursor file", [](QByteArray& b) { putLe(b, 2, 2, 2); }},
        {"32-bit colours", [](QByteArray& b) { putLe(b, 36, 32, 2); }},
        {"a palette of 256", [](QByteArray& b) { putLe(b, 36, 8, 2); }},
        {"bit fields", [](QByteArray& b) { putLe(b, 38, 3, 4); }},
        {"a PNG image's place", [](QByteArray& b) { putLe(b, 22, 0x474e5089u, 4); }},
        {"a height without the mask", [](QByteArray& b) { putLe(b, 30, 4, 4); }},
        {"an entry of another width", [](QByteArray& b) { b[6] = 8; }},
        {"the image past the end", [](QByteArray& b) { putLe(b, 18, static_cast<std::uint32_t>(b.size()), 4); }},
        {"the mask cut short", [](QByteArray& b) { b.chop(1); }},
        {"nothing but the directory", [](QByteArray& b) { b.truncate(6); }},
        {"no bytes", [](QByteArray& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so the changes do not add up.
        QByteArray bytes = good;
        c.change(bytes);
        EXPECT_TRUE(iconBitmaps(bytes).empty());
    }
}

TEST(StoredPictures, TheStoredJpegsDecodeAsQImageDecodesThem)
{
    for (const char* path : {":/banner.jpg", ":/diagram.jpg"}) {
        SCOPED_TRACE(path);
        const QImage read = storedJpeg(QString::fromLatin1(path));
        const QImage expected(QString::fromLatin1(path));
        // Compared separately, since expectSamePixels converts both images to one format first.
        EXPECT_EQ(read.format(), expected.format());
        expectSamePixels(read, expected);
    }
}

TEST(StoredPictures, AFileTheJpegPluginCannotReadIsReadByQImage)
{
    // An icon is no JPEG, so the pixels can match only if storedJpeg turns to another reader.
    const QImage read = storedJpeg(QStringLiteral(":/tessly.ico"));
    expectSamePixels(read, QImage(QStringLiteral(":/tessly.ico")));
}

} // namespace
} // namespace tessly
