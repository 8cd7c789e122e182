#pragma once

#include "surfaces/Color.h"
#include "surfaces/StdPicture.h"

#include <QImage>

#include <functional>

namespace tessly {

/// A picture box with AutoSize and AutoRedraw on, in pixels: an off-screen RGB32 image that the box shows
/// inside a frame of kFrame pixels on each side. Sizes are real-valued outer sizes, frame included; the
/// off-screen image has the drawable area's whole pixels (see PixelGeometry.h).
class PictureBox {
public:
    enum class Change { Geometry, Pixels };

    static constexpr float kFrame = 2.0f;
    /// The colour of pixels that nothing has drawn yet (the system's button face).
    static constexpr std::uint32_t kBackWord = 0xfff0f0f0u;

    PictureBox(float outerWidth, float outerHeight);

    /// The pixel at (x, y) of the drawable area, or kNoPixel outside it.
    [[nodiscard]] Color Point(float x, float y) const;
    /// Sets the pixel at (x, y); outside the drawable area, or with kNoPixel, nothing changes.
    void PSet(float x, float y, Color color);

    [[nodiscard]] float Width() const { return width_; }
    [[nodiscard]] float Height() const { return height_; }
    void setWidth(float outerWidth) { setSize(outerWidth, height_); }
    void setHeight(float outerHeight) { setSize(width_, outerHeight); }
    /// Sets both outer sizes at once. A change of whole pixels clears the image to the back colour; the
    /// drawing that follows a resize (the reduction) sets every drawable pixel anyway.
    void setSize(float outerWidth, float outerHeight);

    [[nodiscard]] float ScaleWidth() const;
    [[nodiscard]] float ScaleHeight() const;

    [[nodiscard]] const StdPicture& Picture() const { return picture_; }
    /// Shows `picture` from the top-left and gives the drawable area its size (AutoSize).
    void setPicture(const StdPicture& picture);

    /// The off-screen image, which is what a device context of this box would show; mosaic and drawings included.
    [[nodiscard]] const QImage& hDC() const { return offscreen_; }
    /// Writable off-screen image for bulk pixel work (detaches it from a shared picture); call
    /// notifyPixelsChanged() when done. Its size must not be changed through this reference.
    [[nodiscard]] QImage& offscreenForWriting();
    void notifyPixelsChanged() { notify(Change::Pixels); }

    /// Called after every change of geometry or pixels; the widget that shows the box listens here.
    void setObserver(std::function<void(Change)> observer) { observer_ = std::move(observer); }

private:
    void notify(Change change) const;
    // Gives the box pixels of its own before it draws, copying a picture it shares.
    void ownPixels();

    float width_;
    float height_;
    StdPicture picture_;
    QImage offscreen_;
    std::function<void(Change)> observer_;
};

} // namespace tessly
