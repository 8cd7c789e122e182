// SPDX-License-Identifier: MIT
#include "Photo.h"

#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tessly::bench {

namespace {

// The waves sin(17u + 11v) and cos(23v - 5u), split by the angle-sum rules into tables of u and of v, so
// that two hundred megapixels take seconds rather than minutes.
struct Axis {
    std::vector<float> s17, c17, s5, c5, s11, c11, s23, c23;
    explicit Axis(int size)
    {
        for (auto* table : {&s17, &c17, &s5, &c5, &s11, &c11, &s23, &c23})
            table->resize(std::size_t(size));
        // Angles use i / size, the same fraction writePhoto computes for u and v, so the entry at
        // x or y belongs to that pixel. With size 4 they are 0, 0.25, 0.5 and 0.75.
        for (int i = 0; i < size; ++i) {
            const double t = double(i) / size;
            s17[i] = float(std::sin(17 * t));
            c17[i] = float(std::cos(17 * t));
            s5[i] = float(std::sin(5 * t));
            c5[i] = float(std::cos(5 * t));
            s11[i] = float(std::sin(11 * t));
            c11[i] = float(std::cos(11 * t));
            s23[i] = float(std::sin(23 * t));
            c23[i] = float(std::cos(23 * t));
        }
    }
};

int channel(float value, std::uint32_t& noise)
{
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    const int grain = int(noise % 25) - 12;
    return std::clamp(int(value) + grain, 0, 255);
}

} // namespace

bool writePhoto(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    const Axis across(width);
    const Axis down(height);
    // The seed must not be zero, or xorshift would stay at zero. Being fixed, it gives the same
    // grain for the same size.
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const float v = float(y) / float(height);
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / float(width);
            const float first = across.s17[x] * down.c11[y] + across.c17[x] * down.s11[y];
            const float second = down.c23[y] * across.c5[x] + down.s23[y] * across.s5[x];
            // Both waves lie in -1 to 1, so their product maps to 0 to 1, and the weights below
            // keep the channels within 0 to 255 before grain.
            const float wave = 0.5f + 0.5f * first * second;
            // Red, green and blue draw from one noise sequence, so their order is part of the
            // picture.
            const int r = channel(255 * (0.6f * u + 0.4f * wave), noise);
            const int g = channel(255 * (0.5f * v + 0.5f * (1 - wave)), noise);
            const int b = channel(255 * (0.3f + 0.4f * u * v + 0.3f * wave), noise);
            row[x] = 0xff000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
        }
    }
    QImageWriter writer(path, "JPG");
    writer.setQuality(90);
    return writer.write(image);
}

} // namespace tessly::bench
