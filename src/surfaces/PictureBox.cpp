#include "surfaces/PictureBox.h"

#include "surfaces/ImageBuffer.h"
#include "surfaces/PixelGeometry.h"

#include <algorithm>

namespace tessly {

namespace {

QImage blankImage(int width, int height)
{
    QImage image = allocateImage(width, height);
    image.fill(PictureBox::kBackWord);
    return image;
}

float drawableSize(float outer)
{
    return std::max(0.0f, outer - 2.0f * PictureBox::kFrame);
}

} // namespace

PictureBox::PictureBox(float outerWidth, float outerHeight)
    : width_(std::max(0.0f, outerWidth))
    , height_(std::max(0.0f, outerHeight))
    , offscreen_(blankImage(pixelExtent(ScaleWidth()), pixelExtent(ScaleHeight())))
{
}

float PictureBox::ScaleWidth() const { return drawableSize(width_); }

float PictureBox::ScaleHeight() const { return drawableSize(height_); }

Color PictureBox::Point(float x, float y) const
{
    if (!coordinateInside(x, ScaleWidth()) || !coordinateInside(y, ScaleHeight()))
        return kNoPixel;
    const auto* row = reinterpret_cast<const std::uint32_t*>(offscreen_.constScanLine(pixelIndex(y)));
    return colorFromRgb32(row[pixelIndex(x)]);
}

void PictureBox::PSet(float x, float y, Color color)
{
    // -1 has no pixel to paint, so the pixel keeps what it shows.
    if (color == kNoPixel || !coordinateInside(x, ScaleWidth()) || !coordinateInside(y, ScaleHeight()))
        return;
    ownPixels();
    auto* row = reinterpret_cast<std::uint32_t*>(offscreen_.scanLine(pixelIndex(y)));
    row[pixelIndex(x)] = rgb32FromColor(color);
    notify(Change::Pixels);
}

void PictureBox::setSize(float outerWidth, float outerHeight)
{
    // A box is never sized below nothing; the program only hands it quotients of real sizes.
    width_ = std::max(0.0f, outerWidth);
    height_ = std::max(0.0f, outerHeight);
    const int pixelsWide = pixelExtent(ScaleWidth());
    const int pixelsHigh = pixelExtent(ScaleHeight());
    if (pixelsWide != offscreen_.width() || pixelsHigh != offscreen_.height()) {
        // A new size starts from a clear image; the old one goes first, so that two large images are
        // never held at once.
        offscreen_ = QImage();
        offscreen_ = blankImage(pixelsWide, pixelsHigh);
    }
    notify(Change::Geometry);
}

void PictureBox::setPicture(const StdPicture& picture)
{
    picture_ = picture;
    if (picture.Handle() == 0) {
        ownPixels();
        offscreen_.fill(kBackWord);
        notify(Change::Pixels);
        return;
    }
    width_ = static_cast<float>(picture.width()) + 2.0f * kFrame;
    height_ = static_cast<float>(picture.height()) + 2.0f * kFrame;
    // Shared until something draws on it, so a working copy costs no memory of its own.
    offscreen_ = picture.image();
    notify(Change::Geometry);
}

QImage& PictureBox::offscreenForWriting()
{
    ownPixels();
    return offscreen_;
}

void PictureBox::ownPixels()
{
    if (!offscreen_.isNull() && !offscreen_.isDetached())
        offscreen_ = copyImage(offscreen_);
}

void PictureBox::notify(Change change) const
{
    if (observer_)
        observer_(change);
}

} // namespace tessly
