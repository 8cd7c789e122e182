// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <limits>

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

} // namespace tessly
