// SPDX-License-Identifier: MIT
#pragma once

#include "processing/Parameters.h"
#include "surfaces/Color.h"

#include <array>
#include <cstdint>

namespace tessly {

/// The window's record; every field is 0 when the window is created.
struct FormState {
    /// Subscripts run 0 to kMaxDivisions; a run uses 1 to kMaxDivisions only.
    static constexpr int kCellTableSize = kMaxDivisions + 1;
    template <typename T>
    using CellTable = std::array<std::array<T, kCellTableSize>, kCellTableSize>;

    std::int16_t FitDivisorWide = 0;
    std::int16_t FitDivisorTall = 0;

    std::int16_t CellWidth = 0;
    std::int16_t CellHeight = 0;
    /// Indexed [column][row].
    CellTable<std::int16_t> CellLeft{};
    CellTable<std::int16_t> CellTop{};
    CellTable<Color> CellColor{};

    bool operator==(const FormState&) const = default;
};

} // namespace tessly
