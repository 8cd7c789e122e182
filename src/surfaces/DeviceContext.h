// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessly {

/// Where the rows of one band of an image lie. Its pixels are read from `rows`, rows `stride` words apart
/// (the stride is the image's), except, when there is a patch, columns patchLeft to patchRight - 1: those
/// are read from `patch`, rows patchStride words apart, starting with pixel patchLeft. A band drawn on in
/// part keeps the shared picture's rows and a patch of its own over the columns drawn on.
struct BandView {
    const std::uint32_t* rows = nullptr;
    const std::uint32_t* patch = nullptr;
    int patchLeft = 0;
    int patchRight = 0;
    std::size_t patchStride = 0;

    /// Copies columns left to right - 1 of the band's row `within` to `to`, from wherever they lie.
    void copy(std::size_t within, std::size_t stride, int left, int right, std::uint32_t* to) const;
};

/// What a device context of a picture box shows: width × height pixels in Qt's RGB32 words (0xffRRGGBB),
/// reached row by row. The rows lie in bands of 2^bandShift rows; within a band they follow each other in
/// memory `stride` words apart, while the bands may lie anywhere (in a picture the box shares, or in blocks
/// of its own), and a band may have a patch over some of its columns (BandView). A view: it owns nothing,
/// and stays valid as long as the image it shows is neither resized nor written.
class DeviceContext {
public:
    DeviceContext() = default;

    /// The rows of `image`, as one band; a null context unless the image is RGB32. Implicit, because an
    /// image is a device context of its own pixels. The image must outlive the view.
    DeviceContext(const QImage& image); // NOLINT(google-explicit-constructor)

    /// The rows of a banded image: band y >> bandShift holds row y.
    DeviceContext(int width, int height, std::size_t stride, int bandShift, const BandView* bands);

    [[nodiscard]] bool isNull() const { return width_ <= 0 || height_ <= 0; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] QSize size() const { return {width_, height_}; }

    /// The pixel at (x, y), 0 <= x < width(), 0 <= y < height().
    [[nodiscard]] std::uint32_t pixel(int x, int y) const
    {
        const BandView& band = bandOf(y);
        const std::size_t within = withinBand(y);
        if (band.patch && x >= band.patchLeft && x < band.patchRight)
            return band.patch[within * band.patchStride + std::size_t(x - band.patchLeft)];
        return band.rows[within * stride_ + std::size_t(x)];
    }

    /// Row y's width() pixels where they lie in memory as one run, or null when the row lies in pieces
    /// (its band has a patch): such a row is read with row(y, scratch) or pixel().
    [[nodiscard]] const std::uint32_t* rowInPlace(int y) const
    {
        const BandView& band = bandOf(y);
        return band.patch ? nullptr : band.rows + withinBand(y) * stride_;
    }

    /// Row y's width() pixels: in place when they lie as one run, else gathered into `scratch`, which has
    /// room for width() words.
    [[nodiscard]] const std::uint32_t* row(int y, std::uint32_t* scratch) const;

    /// Whether every row lies in memory as one run.
    [[nodiscard]] bool everyRowInPlace() const;

    /// A rectangle of the pixels whose rows lie bytesPerLine apart from `first`, its top-left pixel.
    struct Piece {
        QRect area;
        const uchar* first;
        qsizetype bytesPerLine;
    };
    /// Pieces that cover `area`, clipped to the context, each pixel once: as few as the memory allows,
    /// runs of rows that follow each other in memory, split where a band has a patch.
    [[nodiscard]] std::vector<Piece> pieces(const QRect& area) const;

private:
    [[nodiscard]] const BandView& bandOf(int y) const
    {
        Q_ASSERT(y >= 0 && y < height_);
        return bands_ ? bands_[static_cast<std::uint32_t>(y) >> bandShift_] : single_;
    }
    [[nodiscard]] std::size_t withinBand(int y) const
    {
        return static_cast<std::uint32_t>(y) & ((std::uint32_t{1} << bandShift_) - 1);
    }
    /// How many rows from row y on, at most `limit`, lie in place and follow each other in memory.
    [[nodiscard]] int rowsInPlace(int y, int limit) const;

    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    int bandShift_ = 0;
    const BandView* bands_ = nullptr;
    // The one band of a view over an image, kept here so that the view needs no table.
    BandView single_;
};

} // namespace tessly
