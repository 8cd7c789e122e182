// SPDX-License-Identifier: MIT
#include "surfaces/DeviceContext.h"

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

} // namespace tessly
