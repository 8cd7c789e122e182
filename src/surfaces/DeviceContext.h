// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace tessly {

/// What a device context of a picture box shows: width × height pixels in Qt's RGB32 words (0xffRRGGBB),
/// reached row by row. The rows lie in bands of 2^bandShift rows; within a band they follow each other in
/// memory `stride` words apart, while the bands may lie anywhere (in a picture the box shares, or in blocks
/// of its own). A view: it owns nothing, and stays valid as long as the image it shows is neither resized
/// nor given rows of its own.
class DeviceContext {
public:
    DeviceContext() = default;

    /// The rows of `image`, as one band; a null context unless the image is RGB32. Implicit, because an
    /// image is a device context of its own pixels. The image must outlive the view.
    DeviceContext(const QImage& image); // NOLINT(google-explicit-constructor)

    /// The rows of a banded image: row y lies at bands[y >> bandShift] + (y mod 2^bandShift) × stride.
    DeviceContext(int width, int height, std::size_t stride, int bandShift, const std::uint32_t* const* bands);

    [[nodiscard]] bool isNull() const { return width_ <= 0 || height_ <= 0; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] QSize size() const { return {width_, height_}; }
    /// Bytes from one row to the next within a band.
    [[nodiscard]] qsizetype bytesPerLine() const
    {
        return static_cast<qsizetype>(stride_) * static_cast<qsizetype>(sizeof(std::uint32_t));
    }

    /// The `width()` pixels of row y, 0 <= y < height().
    [[nodiscard]] const std::uint32_t* row(int y) const
    {
        Q_ASSERT(y >= 0 && y < height_);
        const auto band = static_cast<std::uint32_t>(y) >> bandShift_;
        const std::size_t within = static_cast<std::uint32_t>(y) & ((std::uint32_t{1} << bandShift_) - 1);
        return (bands_ ? bands_[band] : single_) + within * stride_;
    }
    [[nodiscard]] const uchar* constScanLine(int y) const { return reinterpret_cast<const uchar*>(row(y)); }

    /// How many rows from row y on, at most `limit` (>= 1), follow each other in memory at bytesPerLine()
    /// apart, so that they can be handed on as one image.
    [[nodiscard]] int contiguousRows(int y, int limit) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    int bandShift_ = 0;
    const std::uint32_t* const* bands_ = nullptr;
    // The one band of a view over an image, kept here so that the view needs no table.
    const std::uint32_t* single_ = nullptr;
};

} // namespace tessly
