// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tessly {

/// A colour as the handlers carry it: 0x00BBGGRR, red in the low byte; kNoPixel for a read outside a drawable area.
using Color = std::int32_t;

inline constexpr Color kNoPixel = -1;

/// The colour of one off-screen pixel word (Qt's RGB32 layout, 0xffRRGGBB).
[[nodiscard]] constexpr Color colorFromRgb32(std::uint32_t word)
{
    return static_cast<Color>(((word & 0xffu) << 16) | (word & 0xff00u) | ((word >> 16) & 0xffu));
}

/// The off-screen pixel word for a colour; the top byte of the colour is not part of it.
[[nodiscard]] constexpr std::uint32_t rgb32FromColor(Color color)
{
    const auto bits = static_cast<std::uint32_t>(color);
    return 0xff000000u | ((bits & 0xffu) << 16) | (bits & 0xff00u) | ((bits >> 16) & 0xffu);
}

} // namespace tessly
