// SPDX-License-Identifier: MIT
#include "surfaces/ImageControl.h"

#include <algorithm>

namespace tessly {

// Holds the control's picture and outer size, keeping negative sizes out by raising them to 0.
// Each setter below stores its change before notifying, so the observer reads the new state.
// Switching Stretch leaves the size alone until the next setPicture().
ImageControl::ImageControl(float outerWidth, float outerHeight, bool framed)
    : width_(std::max(0.0f, outerWidth))
    , height_(std::max(0.0f, outerHeight))
    , framed_(framed)
{
}

void ImageControl::setPicture(const StdPicture& picture)
{
    picture_ = picture;
    // An empty picture keeps the current size; a framed picture 100 pixels wide gives 102.
    if (!stretch_ && picture.Handle() != 0) {
        width_ = static_cast<float>(picture.width()) + 2.0f * frame();
        height_ = static_cast<float>(picture.height()) + 2.0f * frame();
    }
    notify();
}

void ImageControl::setWidth(float outerWidth)
{
    width_ = std::max(0.0f, outerWidth);
    notify();
}

void ImageControl::setHeight(float outerHeight)
{
    height_ = std::max(0.0f, outerHeight);
    notify();
}

void ImageControl::setStretch(bool stretch)
{
    stretch_ = stretch;
    notify();
}

void ImageControl::notify() const
{
    if (observer_)
        observer_();
}

} // namespace tessly
