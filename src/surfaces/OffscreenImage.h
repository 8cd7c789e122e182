// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/DeviceContext.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessly {

/// The off-screen pixels of a picture box, RGB32, held in bands of rows. A band either still lies in a
/// picture that the image shares, which is never written, or has been copied into a block of the image's
/// own. Sharing a picture therefore costs no memory and no time, and only the bands that something draws
/// in are ever copied. Memory for the bands is had before anything is drawn (ownRows), while the copy of
/// each band is made when the first row of it is written, so that the drawing finds the band still in
/// the cache. Copies of an OffscreenImage are independent: what one draws, the other never shows.
class OffscreenImage {
public:
    /// Rows first to end - 1.
    struct RowSpan {
        int first;
        int end;
    };

    /// No pixels at all (a drawable area of no whole pixel).
    OffscreenImage() = default;

    /// Every row of `picture` (RGB32), shared: nothing is copied, and the picture is never written.
    [[nodiscard]] static OffscreenImage sharing(const QImage& picture);

    /// A width × height image with rows of its own, uninitialised; the image of no pixels when either size
    /// is not positive; nothing when the memory cannot be had.
    [[nodiscard]] static std::optional<OffscreenImage> allocate(int width, int height);

    /// Throws std::bad_alloc when the copy cannot get memory for the rows this image owns.
    OffscreenImage(const OffscreenImage& other);
    OffscreenImage& operator=(const OffscreenImage& other);
    OffscreenImage(OffscreenImage&&) noexcept = default;
    OffscreenImage& operator=(OffscreenImage&&) noexcept = default;
    ~OffscreenImage() = default;

    [[nodiscard]] bool isNull() const { return width_ == 0; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    /// The rows as a device context; valid until this image is resized, replaced or written next.
    [[nodiscard]] DeviceContext view() const;

    [[nodiscard]] const std::uint32_t* row(int y) const
    {
        Q_ASSERT(y >= 0 && y < height_);
        return bands_[std::size_t(y) >> bandShift_] + (std::size_t(y) & bandMask()) * stride_;
    }

    /// Row y for writing; it must be a row of this image's own (ownRows). The first write into a band
    /// copies it from the picture it shared.
    [[nodiscard]] std::uint32_t* writableRow(int y)
    {
        Q_ASSERT(ownsRow(y));
        const std::size_t band = std::size_t(y) >> bandShift_;
        if (state_[band] == Band::Reserved)
            copyBand(band);
        // Copied bands lie in this image's own blocks, which it may write.
        return const_cast<std::uint32_t*>(row(y));
    }

    /// Whether row y can be written without more memory: its band is copied or has its memory reserved.
    [[nodiscard]] bool ownsRow(int y) const { return state_[std::size_t(y) >> bandShift_] != Band::Shared; }
    /// Whether row y lies in a block of the image's own already (it has been written, or allocated so).
    [[nodiscard]] bool holdsRow(int y) const { return state_[std::size_t(y) >> bandShift_] == Band::Copied; }
    [[nodiscard]] bool ownsEveryRow() const;

    /// Gets, in one block, the memory for every band that holds a row of `spans` (clipped to the image)
    /// and is not the image's own yet, so that those rows can then be written. False, with nothing
    /// changed, when the memory cannot be had.
    [[nodiscard]] bool ownRows(std::span<const RowSpan> spans);

    /// Sets every pixel to `word`; every row must be the image's own.
    void fill(std::uint32_t word);

private:
    enum class Band : std::uint8_t {
        Shared,   ///< lies in the shared picture
        Reserved, ///< lies in the shared picture; its copy's memory is had, at reserved_[band]
        Copied,   ///< lies in a block of the image's own
    };

    [[nodiscard]] std::size_t bandMask() const { return (std::size_t{1} << bandShift_) - 1; }
    [[nodiscard]] int bandRows(std::size_t band) const;
    void shape(int width, int height, std::size_t stride);
    void copyBand(std::size_t band);

    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0; ///< words from one row to the next within a band
    int bandShift_ = 0;
    QImage shared_;              ///< keeps the shared picture's pixels alive
    std::vector<QImage> blocks_; ///< where the owned bands lie
    std::vector<const std::uint32_t*> bands_;
    std::vector<Band> state_;
    std::vector<std::uint32_t*> reserved_; ///< where a Reserved band is copied to
    std::size_t uncopied_ = 0;             ///< bands not Copied yet; none left frees the shared picture
};

} // namespace tessly
