// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <limits>
#include <utility>

namespace tessly {

// The one rule by which real-valued coordinates and sizes meet whole pixels, used by every surface:
// - pixel i covers the real interval [i, i + 1), so a coordinate c lies in pixel floor(c);
// - a coordinate is inside a drawable area of real size s when 0 <= c < s;
// - an area of real size s holds ceil(s) whole pixels, the last one possibly cut by the edge
//   (an outer size of 10.77 with a 2-pixel frame leaves 6.77, hence 7 pixels, of which x in [6, 6.77) is inside).
// Outer sizes become widget sizes by the same ceiling.

/// Whole pixels that hold a real size; negative and NaN sizes hold none.
[[nodiscard]] inline int pixelExtent(double size)
{
    if (!(size > 0))
        return 0;
    const double whole = std::ceil(size);
    // Kept far inside int, so that an extent plus a position or a frame, or times the 4 bytes of a pixel in
    // a row, never overflows an int. No real picture comes near: the loader stops at 2^24 pixels a side.
    constexpr int limit = std::numeric_limits<int>::max() / 8;
    return whole > static_cast<double>(limit) ? limit : static_cast<int>(whole);
}

/// Whether a coordinate lies inside a drawable area of real size `size`; NaN never does.
[[nodiscard]] inline bool coordinateInside(float coordinate, float size)
{
    return coordinate >= 0.0f && coordinate < size;
}

/// The pixel that holds an inside coordinate.
[[nodiscard]] inline int pixelIndex(float coordinate) { return static_cast<int>(std::floor(coordinate)); }

// On a scaled screen the same rule meets the screen's own pixels (device pixels). Along one axis, pixel i
// of a surface covers the device interval [origin + i * scale, origin + (i + 1) * scale), and a device
// pixel shows the surface pixel under its centre (so a device pixel split between two pixels shows the one
// holding more of it, the later one on a tie). What the paint puts on a device pixel and what the pointer
// over it names are both read from pixelOn(), so the two cannot disagree.
struct DeviceAxis {
    double origin = 0; ///< where the surface's pixel 0 begins, in device pixels
    double scale = 1;  ///< device pixels per surface pixel, > 0

    /// The surface pixel shown on device pixel `device` (possibly outside the surface).
    [[nodiscard]] int pixelOn(int device) const
    {
        return static_cast<int>(std::floor((device + 0.5 - origin) / scale));
    }

    /// The first device pixel that shows surface pixel `pixel` or one after it.
    [[nodiscard]] int firstDevicePixel(int pixel) const
    {
        int device = static_cast<int>(std::ceil(origin + pixel * scale - 0.5));
        // The formula can miss by one where rounding meets a boundary; pixelOn() has the last word.
        while (pixelOn(device - 1) >= pixel)
            --device;
        while (pixelOn(device) < pixel)
            ++device;
        return device;
    }

    /// The device pixels [first, end) that show surface pixels first to last - 1: none when the
    /// scale leaves them no device pixel's centre.
    [[nodiscard]] std::pair<int, int> devicePixels(int first, int last) const
    {
        return {firstDevicePixel(first), firstDevicePixel(last)};
    }
};

/// The device pixel under a pointer at `position`, a precise coordinate in units of 1 / `scale` device
/// pixels, as toolkits report positions on scaled screens. A device pixel the window system reported comes
/// back as itself: a position that misses it by rounding error still counts as inside it.
[[nodiscard]] inline int devicePixelUnder(double position, double scale)
{
    constexpr double kRoundingError = 1.0 / 256;
    return static_cast<int>(std::floor(position * scale + kRoundingError));
}

} // namespace tessly
