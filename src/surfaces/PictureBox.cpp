// SPDX-License-Identifier: MIT
#include "surfaces/PictureBox.h"

#include "surfaces/PixelGeometry.h"

#include <algorithm>
#include <new>
#include <utility>

namespace tessly {

namespace {

// Turns a failed allocation into std::bad_alloc, so callers build the new image before they change
// any state of the box.
OffscreenImage blankImage(int width, int height)
{
    std::optional<OffscreenImage> image = OffscreenImage::filled(width, height, PictureBox::kBackWord);
    if (!image)
        throw std::bad_alloc();
    return std::move(*image);
}

// The frame is taken off both sides: an outer size of 100 leaves 96, and one of 4 or less leaves
// 0, never a negative size.
float drawableSize(float outer) { return std::max(0.0f, outer - 2.0f * PictureBox::kFrame); }

// A box is never sized below nothing; the program only hands it quotients of real sizes.
float outerSize(float size) { return std::max(0.0f, size); }

} // namespace

// ScaleWidth() and ScaleHeight() read width_ and height_, so those members must stay declared
// before offscreen_.
PictureBox::PictureBox(float outerWidth, float outerHeight)
    : width_(outerSize(outerWidth))
    , height_(outerSize(outerHeight))
    , offscreen_(blankImage(pixelExtent(ScaleWidth()), pixelExtent(ScaleHeight())))
{
}

float PictureBox::ScaleWidth() const { return drawableSize(width_); }

float PictureBox::ScaleHeight() const { return drawableSize(height_); }

Color PictureBox::Point(float x, float y) const
{
    // The real-valued coordinates are tested before they become indices, because the pixel lookup
    // needs a column and row of the image.
    if (!coordinateInside(x, ScaleWidth()) || !coordinateInside(y, ScaleHeight()))
        return kNoPixel;
    return colorFromRgb32(offscreen_.view().pixel(pixelIndex(x), pixelIndex(y)));
}

void PictureBox::PSet(float x, float y, Color color)
{
    if (!coordinateInside(x, ScaleWidth()) || !coordinateInside(y, ScaleHeight()))
        return;
    const int row = pixelIndex(y);
    const int column = pixelIndex(x);
    // The whole row, so that pixels set one by one along it copy the row once.
    const RowSpan span{row, row + 1};
    std::optional<RowWriter> rows = reserveRows({&span, 1});
    if (!rows)
        throw std::bad_alloc();
    *rows->pixels(row, column, column + 1) = rgb32FromColor(color == kNoPixel ? kNoPixelPaint : color);
    // The observer hears of this pixel when the writer is destroyed on return, after the colour
    // has been stored.
    rows->changed(QRect(column, row, 1, 1));
}

void PictureBox::setSize(float outerWidth, float outerHeight)
{
    const float width = outerSize(outerWidth);
    const float height = outerSize(outerHeight);
    const int pixelsWide = pixelExtent(drawableSize(width));
    const int pixelsHigh = pixelExtent(drawableSize(height));
    // Compares whole pixels, so a change of a fraction that leaves them equal keeps the drawing.
    // The sizes are stored only after this, since blankImage() may throw.
    if (pixelsWide != offscreen_.width() || pixelsHigh != offscreen_.height())
        offscreen_ = blankImage(pixelsWide, pixelsHigh);
    width_ = width;
    height_ = height;
    notify(Change::Geometry);
}

std::optional<PictureBox::RowWriter> PictureBox::resizeForOverwrite(float outerWidth, float outerHeight)
{
    const float width = outerSize(outerWidth);
    const float height = outerSize(outerHeight);
    const int pixelsWide = pixelExtent(drawableSize(width));
    const int pixelsHigh = pixelExtent(drawableSize(height));
    // The old image serves only if every row can already be written. Otherwise each band would
    // need memory and a copy of pixels that the caller is about to overwrite.
    const bool keep
        = pixelsWide == offscreen_.width() && pixelsHigh == offscreen_.height() && offscreen_.everyRowReserved();
    if (!keep) {
        // The new image is had before the old one goes, so that a failure leaves the box as it was.
        std::optional<OffscreenImage> image = OffscreenImage::allocate(pixelsWide, pixelsHigh);
        if (!image)
            return std::nullopt;
        offscreen_ = std::move(*image);
    }
    width_ = width;
    height_ = height;
    notify(Change::Geometry);
    const RowSpan everyRow{0, offscreen_.height()};
    // Both paths end with every row reserved, so this needs no further memory and only makes the
    // writer.
    return reserveRows({&everyRow, 1});
}

void PictureBox::setPicture(const StdPicture& picture)
{
    // The blank image is built before picture_ changes, so a failed allocation leaves the old
    // picture shown. The size stays, so only pixels are reported.
    if (picture.Handle() == 0) {
        // No picture to show: the box keeps its size and shows its back colour.
        OffscreenImage blank = blankImage(offscreen_.width(), offscreen_.height());
        picture_ = picture;
        offscreen_ = std::move(blank);
        notifyPixelsChanged(QRect(0, 0, offscreen_.width(), offscreen_.height()));
        return;
    }
    picture_ = picture;
    // Adds the frame that drawableSize() takes off again: a picture 640 wide gives an outer width
    // of 644.
    width_ = static_cast<float>(picture.width()) + 2.0f * kFrame;
    height_ = static_cast<float>(picture.height()) + 2.0f * kFrame;
    offscreen_ = OffscreenImage::sharing(picture.image());
    notify(Change::Geometry);
}

// Wraps the image's writer in one that also knows the box, so that its end can be reported to the
// observer.
std::optional<PictureBox::RowWriter> PictureBox::reserveRows(std::span<const RowSpan> spans)
{
    std::optional<OffscreenImage::RowWriter> rows = offscreen_.reserveRows(spans);
    if (!rows)
        return std::nullopt;
    return RowWriter(*this, *rows);
}

void PictureBox::notifyPixelsChanged(const QRect& area)
{
    // Stored before the call, because the observer reads it through changedArea() while it runs.
    changedArea_ = area;
    if (observer_)
        observer_(Change::Pixels);
}

// The source loses its box, so its destructor stays silent and the change is reported once, by the
// writer that took over.
PictureBox::RowWriter::RowWriter(RowWriter&& other) noexcept
    : box_(std::exchange(other.box_, nullptr))
    , rows_(other.rows_)
    , changed_(other.changed_)
{
}

PictureBox::RowWriter::~RowWriter()
{
    // A writer that was moved from, or for which no area was recorded through changed(), reports
    // nothing.
    if (box_ && !changed_.isEmpty())
        box_->notifyPixelsChanged(changed_);
}

void PictureBox::notify(Change change)
{
    // Takes the area from the current image, so callers put the new image in place before they
    // call this.
    changedArea_ = QRect(0, 0, offscreen_.width(), offscreen_.height());
    if (observer_)
        observer_(change);
}

} // namespace tessly
