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
/// in are ever copied. Memory for the bands is had before anything is drawn (reserveRows), while the copy of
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

    /// Write access to rows of the image. It is had only from reserveRows(), so that every row it hands
    /// out lies in memory of the image's own: the picture the image shares is held through const pointers
    /// alone and is never written. Valid while the image is neither resized, replaced nor moved.
    class RowWriter {
    public:
        /// Row y, 0 <= y < height(), for writing. The first write into a band copies the band from the
        /// picture it shared. A row outside the spans the writer was made for gets the memory of its band
        /// here, and std::bad_alloc when there is none: callers reserve first so that a failure changes nothing.
        [[nodiscard]] std::uint32_t* row(int y) { return image_->writableRow(y); }

    private:
        friend class OffscreenImage;
        explicit RowWriter(OffscreenImage& image)
            : image_(&image)
        {
        }

        OffscreenImage* image_;
    };

    /// Whether row y can be written without more memory: its band is copied or has its memory reserved.
    [[nodiscard]] bool rowReserved(int y) const { return state_[std::size_t(y) >> bandShift_] != Band::Shared; }
    [[nodiscard]] bool everyRowReserved() const;

    /// Gets, in one block, the memory for every band that holds a row of `spans` (clipped to the image)
    /// and is not the image's own yet, and gives the writer of those rows. Nothing, with nothing changed,
    /// when the memory cannot be had.
    [[nodiscard]] std::optional<RowWriter> reserveRows(std::span<const RowSpan> spans);

    /// Sets every pixel to `word`. Throws std::bad_alloc, the image unchanged, when the rows it shares
    /// cannot get memory of their own.
    void fill(std::uint32_t word);

private:
    enum class Band : std::uint8_t {
        Shared,   ///< lies in the shared picture
        Reserved, ///< lies in the shared picture; its copy's memory is had, at owned_[band]
        Copied,   ///< lies in a block of the image's own
    };

    [[nodiscard]] std::size_t bandMask() const { return (std::size_t{1} << bandShift_) - 1; }
    [[nodiscard]] int bandRows(std::size_t band) const;
    void shape(int width, int height, std::size_t stride);
    [[nodiscard]] bool reserveBands(std::span<const RowSpan> spans);
    void copyBand(std::size_t band);
    /// Gives row y's band memory of its own (reserving it when the band is still shared) and copies it there.
    void takeBand(int y);

    [[nodiscard]] std::uint32_t* writableRow(int y)
    {
        Q_ASSERT(y >= 0 && y < height_);
        const std::size_t band = std::size_t(y) >> bandShift_;
        if (state_[band] != Band::Copied)
            takeBand(y);
        return owned_[band] + (std::size_t(y) & bandMask()) * stride_;
    }

    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0; ///< words from one row to the next within a band
    int bandShift_ = 0;
    QImage shared_;                           ///< keeps the shared picture's pixels alive
    std::vector<QImage> blocks_;              ///< where the owned bands lie
    std::vector<const std::uint32_t*> bands_; ///< where each band is read from
    std::vector<Band> state_;
    std::vector<std::uint32_t*> owned_; ///< a band's memory of its own (null while Shared): its copy goes there
    std::size_t uncopied_ = 0;          ///< bands not Copied yet; none left frees the shared picture
};

} // namespace tessly
