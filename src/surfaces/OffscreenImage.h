// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/DeviceContext.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace tessly {

/// The off-screen pixels of a picture box, RGB32, held in bands of rows. A band still lies in a picture
/// that the image shares, which is never written, until something draws in it; then the columns drawn in
/// are copied into a patch of the image's own, and the band is read from both (BandView). Sharing a picture
/// therefore costs no memory and no time, and only the part of a band that something draws in is ever
/// copied. Memory is had before anything is drawn (reserveRows), while the copy of each band is made when
/// it is first written, so that the drawing finds the band still in the cache.
class OffscreenImage {
public:
    /// Rows first to end - 1, columns left to right - 1 (every column unless given).
    struct RowSpan {
        int first;
        int end;
        int left = 0;
        int right = std::numeric_limits<int>::max();
    };

    /// No pixels at all (a drawable area of no whole pixel).
    OffscreenImage() = default;

    /// Every row of `picture` (RGB32), shared: nothing is copied, and the picture is never written.
    [[nodiscard]] static OffscreenImage sharing(const QImage& picture);

    /// A width × height image of `word` everywhere, shared as a picture is: one band of it is filled, and
    /// every band reads it until drawn on. The image of no pixels when either size is not positive; nothing
    /// when the memory cannot be had.
    [[nodiscard]] static std::optional<OffscreenImage> filled(int width, int height, std::uint32_t word);

    /// A width × height image with rows of its own, uninitialised; the image of no pixels when either size
    /// is not positive; nothing when the memory cannot be had.
    [[nodiscard]] static std::optional<OffscreenImage> allocate(int width, int height);

    // Moved, never copied: a copy would have to copy what has been drawn, and nothing needs one.
    OffscreenImage(const OffscreenImage&) = delete;
    OffscreenImage& operator=(const OffscreenImage&) = delete;
    OffscreenImage(OffscreenImage&&) noexcept = default;
    OffscreenImage& operator=(OffscreenImage&&) noexcept = default;
    ~OffscreenImage() = default;

    [[nodiscard]] bool isNull() const { return width_ == 0; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    /// The pixels as a device context; valid until this image is resized, replaced or written next.
    [[nodiscard]] DeviceContext view() const;

    /// Write access to the image. It is had only from reserveRows(), so that every pixel it hands out lies
    /// in memory of the image's own: the picture the image shares is held through const pointers alone and
    /// is never written. Valid while the image is neither resized, replaced nor moved.
    class RowWriter {
    public:
        /// Pixels left to right - 1 of row y (0 <= left < right <= width(), 0 <= y < height()) for writing,
        /// as a pointer to pixel left. The first write into a band copies it from where it was read. Pixels
        /// outside the spans the writer was made for get memory here, and std::bad_alloc when there is none:
        /// callers reserve first so that a failure changes nothing.
        [[nodiscard]] std::uint32_t* pixels(int y, int left, int right) { return image_->writable(y, left, right); }

    private:
        friend class OffscreenImage;
        explicit RowWriter(OffscreenImage& image)
            : image_(&image)
        {
        }

        OffscreenImage* image_;
    };

    /// Whether columns left to right - 1 of row y can be written without more memory.
    [[nodiscard]] bool rowReserved(int y, int left = 0, int right = std::numeric_limits<int>::max()) const;
    /// Whether every pixel can be written without more memory.
    [[nodiscard]] bool everyRowReserved() const;

    /// Gets, in one block, the memory for the pixels of `spans` (clipped to the image) that cannot be
    /// written yet, and gives the writer of them. Nothing, with nothing changed, when the memory cannot be had.
    [[nodiscard]] std::optional<RowWriter> reserveRows(std::span<const RowSpan> spans);

private:
    /// Memory of the image's own for columns left to right - 1 of a band's rows, `stride` words apart.
    struct Slot {
        std::uint32_t* pixels = nullptr;
        int left = 0;
        int right = 0;
        std::size_t stride = 0;
        std::size_t block = 0; ///< in blocks_

        [[nodiscard]] bool holds(int from, int to) const { return pixels && left <= from && to <= right; }
    };
    /// A block that slots lie in; it goes once no slot uses it any more.
    struct Block {
        QImage memory;
        std::size_t users = 0;
    };

    [[nodiscard]] std::size_t bandMask() const { return (std::size_t{1} << bandShift_) - 1; }
    [[nodiscard]] std::size_t bandOf(int y) const { return std::size_t(y) >> bandShift_; }
    [[nodiscard]] int bandRows(std::size_t band) const;
    /// Where band's next write lands: the memory had for its next copy, else the copy it shows.
    [[nodiscard]] const Slot& writeSlot(std::size_t band) const
    {
        return reserved_[band].pixels ? reserved_[band] : shown_[band];
    }
    void shape(int width, int height, std::size_t stride);
    [[nodiscard]] bool reserveBands(std::span<const RowSpan> spans);
    void release(const Slot& slot);
    /// Copies what band shows into the memory had for it, and shows it from there.
    void copyBand(std::size_t band);
    [[nodiscard]] std::uint32_t* writable(int y, int left, int right);

    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0; ///< words from one row to the next in the shared picture and in whole bands
    int bandShift_ = 0;
    QImage shared_;               ///< keeps the shared picture's pixels alive while a band reads it
    std::vector<BandView> bands_; ///< where each band is read from
    std::vector<Slot> shown_;     ///< each band's copy that bands_ shows, if any
    std::vector<Slot> reserved_;  ///< memory had for a band's next copy, made on its first write
    std::vector<Block> blocks_;
    std::size_t sharedBands_ = 0; ///< bands that read the shared picture; none left frees it
};

} // namespace tessly
