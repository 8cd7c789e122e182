// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace tessly {

/// Blocks of at least this size come from mapPages(): one large page.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

/// A block of `bytes` taken straight from the system rather than from the heap, page-aligned, and on
/// systems with transparent large pages aligned to one and asking for them: a picture of a hundred
/// megapixels is then mapped in a few hundred page faults instead of a hundred thousand, while a block
/// that ends inside a large page holds only the small pages it reaches there. Its memory goes back to the
/// system as soon as it is released. The caller may assume nothing of its contents. nullptr when the
/// memory cannot be had.
[[nodiscard]] void* mapPages(std::size_t bytes);

/// Gives back a block from mapPages(); `bytes` is the size it was asked for.
void unmapPages(void* start, std::size_t bytes);

} // namespace tessly
