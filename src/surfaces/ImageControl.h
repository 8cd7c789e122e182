// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/StdPicture.h"

#include <functional>

namespace tessly {

/// An image control: shows a picture inside an optional one-pixel frame, at its natural size or, with
/// Stretch on, scaled into the control's size. Sizes are real-valued outer sizes in pixels, frame included.
class ImageControl {
public:
    ImageControl(float outerWidth, float outerHeight, bool framed);

    [[nodiscard]] const StdPicture& Picture() const { return picture_; }
    /// With Stretch off the control takes the picture's natural size plus its frame; with Stretch on it keeps its size.
    void setPicture(const StdPicture& picture);

    [[nodiscard]] float Width() const { return width_; }
    [[nodiscard]] float Height() const { return height_; }
    void setWidth(float outerWidth);
    void setHeight(float outerHeight);

    [[nodiscard]] bool Stretch() const { return stretch_; }
    void setStretch(bool stretch);

    /// Frame thickness on each side: 1 when framed, else 0.
    [[nodiscard]] float frame() const { return framed_ ? 1.0f : 0.0f; }

    /// Called after every change; the widget that shows the control listens here.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    void notify() const;

    float width_;
    float height_;
    bool framed_;
    bool stretch_ = false;
    StdPicture picture_;
    std::function<void()> observer_;
};

} // namespace tessly
