// SPDX-License-Identifier: MIT
#include "support/Fixtures.h"

#include "processing/CommandError.h"
#include "processing/PictureLoader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace tessly {

// Compares, copies and generates pictures, and reports how loading a file ends. Two null contexts
// are equal, a null one differs from any other, and sizes must match before rows are compared.
// Pixels are read through the pointer that row() returns, with a scratch buffer one row wide
// passed in, and the copying helpers below read them the same way.
bool operator==(const DeviceContext& a, const DeviceContext& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.size() != b.size())
        return false;
    std::vector<std::uint32_t> scratchA(std::size_t(a.width()));
    std::vector<std::uint32_t> scratchB(std::size_t(b.width()));
    for (int y = 0; y < a.height(); ++y) {
        const std::uint32_t* rowA = a.row(y, scratchA.data());
        const std::uint32_t* rowB = b.row(y, scratchB.data());
        // The mask drops the top byte, so 0xff102030 equals 0x00102030, while a difference in any
        // colour byte fails the row.
        if (!std::equal(rowA, rowA + a.width(), rowB,
                        [](std::uint32_t p, std::uint32_t q) { return ((p ^ q) & 0x00ffffffu) == 0; }))
            return false;
    }
    return true;
}

} // namespace tessly

namespace tessly::test {

PictureBox copyOf(const PictureBox& box)
{
    PictureBox copy(box.Width(), box.Height());
    if (box.Picture().Handle() != 0) {
        copy.setPicture(box.Picture());
        // Set after the picture, so that the copy ends with the source's size whatever
        // setPicture() did to it.
        copy.setSize(box.Width(), box.Height());
    }
    const DeviceContext from = box.hDC();
    // Pixels are written only where the picture and size alone don't reproduce them, as when
    // something was drawn on the box; otherwise no rows are reserved.
    if (copy.hDC() == from)
        return copy;
    const PictureBox::RowSpan every{0, from.height()};
    std::optional<PictureBox::RowWriter> rows = copy.reserveRows({&every, 1});
    if (!rows)
        throw std::bad_alloc();
    std::vector<std::uint32_t> scratch(std::size_t(from.width()));
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(rows->pixels(y, 0, from.width()), from.row(y, scratch.data()),
                    std::size_t(from.width()) * sizeof(std::uint32_t));
    return copy;
}

// A null context gives a null image.
QImage copyPixels(const DeviceContext& dc)
{
    if (dc.isNull())
        return {};
    QImage image(dc.width(), dc.height(), QImage::Format_RGB32);
    const std::size_t rowBytes = std::size_t(dc.width()) * sizeof(std::uint32_t);
    std::vector<std::uint32_t> scratch(std::size_t(dc.width()));
    for (int y = 0; y < dc.height(); ++y)
        std::memcpy(image.scanLine(y), dc.row(y, scratch.data()), rowBytes);
    return image;
}

// Red sits in the lowest byte and blue in the third. For x = 300, y = 2: red is 44, green 2 and
// blue 2126 & 0xff = 78, giving 0x4E022C. The pattern repeats every 256 pixels in both directions,
// and within such a block no two pixels share a colour.
Color patternColor(int x, int y)
{
    const int red = x & 0xff;
    const int green = y & 0xff;
    const int blue = (x * 7 + y * 13) & 0xff;
    return static_cast<Color>(red | (green << 8) | (blue << 16));
}

QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = rgb32FromColor(patternColor(x, y));
    }
    return image;
}

// A failed write ends only this helper; the calling test runs on with the failure recorded.
void writeImage(const QImage& image, const QString& path, const char* format, int quality)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; the path comes back
// even after a failure.
QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(out.write(bytes), bytes.size()) << path.toStdString();
    return path;
}

// Only a CommandError becomes an empty result; other exceptions reach the caller.
std::optional<QImage> tryLoad(const QString& file)
{
    try {
        return LoadPicture(file).image();
    } catch (const CommandError&) {
        return std::nullopt;
    }
}

std::string refusal(const QString& file)
{
    try {
        (void)LoadPicture(file);
    } catch (const OutOfMemoryError& error) {
        return std::string("out of memory: ") + error.what();
    } catch (const CommandError& error) {
        return error.what();
    }
    return "opened";
}

} // namespace tessly::test
