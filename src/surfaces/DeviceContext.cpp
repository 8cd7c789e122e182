// SPDX-License-Identifier: MIT
#include "surfaces/DeviceContext.h"

#include "surfaces/ImageBuffer.h"

#include <algorithm>
#include <cstring>

namespace tessly {

namespace {

// Bands of a view over one image: every row index fits below 2^30.
constexpr int kWholeImageShift = 30;

} // namespace

DeviceContext::DeviceContext(const QImage& image)
{
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return;
    width_ = image.width();
    height_ = image.height();
    stride_ = std::size_t(image.bytesPerLine()) / sizeof(std::uint32_t);
    bandShift_ = kWholeImageShift;
    single_ = reinterpret_cast<const std::uint32_t*>(image.constBits());
}

DeviceContext::DeviceContext(int width, int height, std::size_t stride, int bandShift,
                             const std::uint32_t* const* bands)
    : width_(width)
    , height_(height)
    , stride_(stride)
    , bandShift_(bandShift)
    , bands_(bands)
{
    Q_ASSERT(bandShift >= 0 && bandShift <= kWholeImageShift);
    Q_ASSERT(isNull() || (bands != nullptr && stride >= std::size_t(width)));
}

int DeviceContext::contiguousRows(int y, int limit) const
{
    int rows = 1;
    while (rows < limit && y + rows < height_ && row(y + rows) == row(y) + std::size_t(rows) * stride_)
        ++rows;
    return rows;
}

QImage DeviceContext::copy() const
{
    if (isNull())
        return {};
    QImage image = allocateImage(width_, height_);
    if (image.isNull())
        return image;
    const std::size_t rowBytes = std::size_t(width_) * sizeof(std::uint32_t);
    for (int y = 0; y < height_; ++y)
        std::memcpy(image.scanLine(y), row(y), rowBytes);
    return image;
}

bool operator==(const DeviceContext& a, const DeviceContext& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        const std::uint32_t* rowA = a.row(y);
        const std::uint32_t* rowB = b.row(y);
        if (!std::equal(rowA, rowA + a.width(), rowB,
                        [](std::uint32_t p, std::uint32_t q) { return ((p ^ q) & 0x00ffffffu) == 0; }))
            return false;
    }
    return true;
}

} // namespace tessly
