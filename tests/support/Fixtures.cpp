// SPDX-License-Identifier: MIT
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QImageWriter>

namespace tessly::test {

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

void writeImage(const QImage& image, const QString& path, const char* format, int quality)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

} // namespace tessly::test
