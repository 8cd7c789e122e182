// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tessly {

/// Whether the sampling counters for the divisor `k` run in double precision: a fractional divisor steps
/// as a double, a whole one as a 16-bit integer beside single-precision counters.
[[nodiscard]] constexpr bool samplesInDoublePrecision(double k)
{
    return k != static_cast<double>(static_cast<std::int16_t>(k));
}

/// One size that "決定" makes the working picture, as the size list offers it.
struct WorkingSize {
    const char* label; ///< the list's entry
    int percent;       ///< the number that the size text must equal, exactly, to select this size
    /// Divisor of sizes and coordinates; 1 shows the working copy itself, shared and unreduced.
    double divisor;
    /// Whether "決定" asks before it reduces: the slow size.
    bool asksFirst;

    [[nodiscard]] constexpr bool doubleCounters() const { return samplesInDoublePrecision(divisor); }
};

/// The sizes in the order of the list; 35 % is a third and 75 % divides by 1.3, as users know them.
inline constexpr std::array<WorkingSize, 5> kWorkingSizes{{
    {"100%", 100, 1.0, false},
    {"75%", 75, 1.3, true},
    {"50%", 50, 2.0, false},
    {"35%", 35, 3.0, false},
    {"25%", 25, 4.0, false},
}};

/// The size whose percent `percentage` equals exactly, or nothing.
[[nodiscard]] constexpr std::optional<WorkingSize> workingSizeOf(double percentage)
{
    for (const WorkingSize& size : kWorkingSizes)
        if (percentage == size.percent)
            return size;
    return std::nullopt;
}

/// The most columns or rows a mosaic can have.
inline constexpr int kMaxDivisions = 50;

/// The IJG quality that "保存" writes at (50 gives the standard tables).
inline constexpr std::uint8_t kSaveQuality = 50;

} // namespace tessly
