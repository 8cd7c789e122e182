// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/Color.h"
#include "surfaces/DeviceContext.h"
#include "surfaces/OffscreenImage.h"
#include "surfaces/StdPicture.h"

#include <QRect>

#include <functional>
#include <optional>
#include <span>

namespace tessly {

/// A picture box with AutoSize and AutoRedraw on, in pixels: an off-screen RGB32 image that the box shows
/// inside a frame of kFrame pixels on each side. Sizes are real-valued outer sizes, frame included; the
/// off-screen image has the drawable area's whole pixels (see PixelGeometry.h). An assigned picture is
/// shared band by band, and only the parts of bands that are drawn on are ever copied (OffscreenImage).
class PictureBox {
public:
    enum class Change { Geometry, Pixels };
    using RowSpan = OffscreenImage::RowSpan;

    static constexpr float kFrame = 2.0f;
    /// The colour of pixels that nothing has drawn yet (the system's button face).
    static constexpr std::uint32_t kBackWord = 0xfff0f0f0u;
    /// What a set of kNoPixel paints inside the drawable area: black, so that a cell sampled outside the
    /// picture still hides what lies under it.
    static constexpr Color kNoPixelPaint = 0x000000;

    /// Throws std::bad_alloc when the image cannot get its memory.
    PictureBox(float outerWidth, float outerHeight);

    /// The pixel at (x, y) of the drawable area, or kNoPixel outside it.
    [[nodiscard]] Color Point(float x, float y) const;
    /// Sets the pixel at (x, y); kNoPixel paints kNoPixelPaint. Outside the drawable area nothing changes.
    /// Throws std::bad_alloc, changing nothing, when the pixel's row cannot get memory of its own.
    void PSet(float x, float y, Color color);

    [[nodiscard]] float Width() const { return width_; }
    [[nodiscard]] float Height() const { return height_; }
    /// Sets both outer sizes at once. A change of whole pixels clears the image to the back colour, since
    /// the box is shown so. Throws std::bad_alloc, changing nothing, when the new image cannot be had.
    void setSize(float outerWidth, float outerHeight);

    class RowWriter;
    /// As setSize, for a caller that sets every drawable pixel next, through the writer of every row it
    /// gives: the pixels are left as they are (same whole size, every row the box's own) or undefined.
    /// Nothing, with nothing changed, when the memory cannot be had.
    [[nodiscard]] std::optional<RowWriter> resizeForOverwrite(float outerWidth, float outerHeight);

    [[nodiscard]] float ScaleWidth() const;
    [[nodiscard]] float ScaleHeight() const;

    [[nodiscard]] const StdPicture& Picture() const { return picture_; }
    /// Shows `picture` from the top-left and gives the drawable area its size (AutoSize). The picture's
    /// pixels are shared, not copied, and never written.
    void setPicture(const StdPicture& picture);

    /// The off-screen image as a device context, mosaic and drawings included; valid until the box's size
    /// or pixels change next.
    [[nodiscard]] DeviceContext hDC() const { return offscreen_.view(); }

    /// Gives the pixels of `spans` memory of their own, so that they can be written, and the writer that
    /// writes them. Nothing, with nothing changed, when the memory cannot be had.
    [[nodiscard]] std::optional<RowWriter> reserveRows(std::span<const RowSpan> spans);

    /// Called after every change of geometry or pixels; the widget that shows the box listens here.
    void setObserver(std::function<void(Change)> observer) { observer_ = std::move(observer); }
    /// The off-screen pixels that the change being reported touched (all of them for a change of
    /// geometry); for the observer to read while it runs.
    [[nodiscard]] const QRect& changedArea() const { return changedArea_; }

private:
    void notify(Change change);
    void notifyPixelsChanged(const QRect& area);

    float width_;
    float height_;
    StdPicture picture_;
    OffscreenImage offscreen_;
    QRect changedArea_;
    std::function<void(Change)> observer_;
};

/// Write access to rows of a picture box's off-screen image (see OffscreenImage::RowWriter), the only way
/// to them. It tells the box's observer, once, of the pixels written when it goes. The box must not be
/// resized or given a picture while a writer of it lives.
class PictureBox::RowWriter {
public:
    RowWriter(RowWriter&& other) noexcept;
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    RowWriter& operator=(RowWriter&&) = delete;
    ~RowWriter();

    /// Off-screen pixels left to right - 1 of row y, for writing (as OffscreenImage::RowWriter::pixels).
    [[nodiscard]] std::uint32_t* pixels(int y, int left, int right) { return rows_.pixels(y, left, right); }
    /// Records that the pixels of `area` (off-screen pixels) were written, for the observer to hear of.
    void changed(const QRect& area) { changed_ |= area; }

private:
    friend class PictureBox;
    RowWriter(PictureBox& box, OffscreenImage::RowWriter rows)
        : box_(&box)
        , rows_(rows)
    {
    }

    PictureBox* box_;
    OffscreenImage::RowWriter rows_;
    QRect changed_;
};

} // namespace tessly
