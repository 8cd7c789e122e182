// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

#include <cstdint>

namespace tessly {

/// A loaded picture: an immutable RGB32 image shared cheaply between the controls that show it.
class StdPicture {
public:
    StdPicture() = default;
    /// Takes `image` converted to RGB32; a null image gives the empty picture.
    explicit StdPicture(const QImage& image);

    /// 0 when no picture is loaded, else a non-zero value that identifies the picture.
    [[nodiscard]] std::int64_t Handle() const { return image_.isNull() ? 0 : image_.cacheKey(); }
    [[nodiscard]] int width() const { return image_.width(); }
    [[nodiscard]] int height() const { return image_.height(); }
    /// The pixels, RGB32; stays valid as long as this picture (or any copy of it) does.
    [[nodiscard]] const QImage& image() const { return image_; }

private:
    QImage image_;
};

} // namespace tessly
