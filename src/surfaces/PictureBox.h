// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/Color.h"
#include "surfaces/DeviceContext.h"
#include "surfaces/OffscreenImage.h"
#include "surfaces/StdPicture.h"

#include <QRect>

#include <functional>
#include <span>

namespace tessly {

/// A picture box with AutoSize and AutoRedraw on, in pixels: an off-screen RGB32 image that the box shows
/// inside a frame of kFrame pixels on each side. Sizes are real-valued outer sizes, frame included; the
/// off-screen image has the drawable area's whole pixels (see PixelGeometry.h). An assigned picture is
/// shared row by row, and only the rows that are drawn on are ever copied (OffscreenImage).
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
    void setWidth(float outerWidth) { setSize(outerWidth, height_); }
    void setHeight(float outerHeight) { setSize(width_, outerHeight); }
    /// Sets both outer sizes at once. A change of whole pixels clears the image to the back colour, since
    /// the box is shown so. Throws std::bad_alloc, changing nothing, when the new image cannot be had.
    void setSize(float outerWidth, float outerHeight);
    /// As setSize, for a caller that sets every drawable pixel next: the pixels are left as they are (same
    /// whole size, every row the box's own) or undefined. False, with nothing changed, when the memory
    /// cannot be had.
    [[nodiscard]] bool resizeForOverwrite(float outerWidth, float outerHeight);

    [[nodiscard]] float ScaleWidth() const;
    [[nodiscard]] float ScaleHeight() const;

    [[nodiscard]] const StdPicture& Picture() const { return picture_; }
    /// Shows `picture` from the top-left and gives the drawable area its size (AutoSize). The picture's
    /// pixels are shared, not copied, and never written.
    void setPicture(const StdPicture& picture);

    /// The off-screen image as a device context, mosaic and drawings included; valid until the box's size
    /// or pixels change next.
    [[nodiscard]] DeviceContext hDC() const { return offscreen_.view(); }

    /// Gives the rows of `spans` pixels of their own, copying the picture they share, so that they can be
    /// written through writableRow(). False, with nothing changed, when the memory cannot be had.
    [[nodiscard]] bool ownRows(std::span<const RowSpan> spans);
    /// A row of the off-screen image to write in bulk; it must be the box's own (ownRows). Call
    /// notifyPixelsChanged() when done.
    [[nodiscard]] std::uint32_t* writableRow(int y) { return offscreen_.writableRow(y); }
    /// Tells the observer that pixels changed: those of `area` (off-screen pixels), or all of them.
    void notifyPixelsChanged() { notifyPixelsChanged(QRect(0, 0, offscreen_.width(), offscreen_.height())); }
    void notifyPixelsChanged(const QRect& area);

    /// Called after every change of geometry or pixels; the widget that shows the box listens here.
    void setObserver(std::function<void(Change)> observer) { observer_ = std::move(observer); }
    /// The off-screen pixels that the change being reported touched (all of them for a change of
    /// geometry); for the observer to read while it runs.
    [[nodiscard]] const QRect& changedArea() const { return changedArea_; }

private:
    void notify(Change change);

    float width_;
    float height_;
    StdPicture picture_;
    OffscreenImage offscreen_;
    QRect changedArea_;
    std::function<void(Change)> observer_;
};

} // namespace tessly
