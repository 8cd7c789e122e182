// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace tessly {

/// Blocks of at least this size come from mapPages() rather than from the heap.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

/// A block of `bytes` taken straight from the system rather than from the heap, page-aligned and, where the
/// system can, resident before it is returned: its pages are cleared and mapped in a few calls, on several
/// cores for a large block, which costs the same per byte at every size, where faulting them in one by one
/// as they are first written costs more and a request for large pages stalls unpredictably while the system
/// gathers them. The pages read as zero and hold nothing of another picture. Its memory goes back to the
/// system as soon as it is released. nullptr when the memory cannot be had.
[[nodiscard]] void* mapPages(std::size_t bytes);

/// Makes the pages of [start, start + bytes), a writable mapping of the caller's own (shared memory, say),
/// resident without changing them, as mapPages() does for its blocks. False when the system has not the
/// memory for all of them.
[[nodiscard]] bool makeResident(void* start, std::size_t bytes);

/// Gives back a block from mapPages(); `bytes` is the size it was asked for.
void unmapPages(void* start, std::size_t bytes);

/// Whether a block of `bytes` could be had from the system now, asked without making any page of it
/// resident.
[[nodiscard]] bool pagesAvailable(std::size_t bytes);

} // namespace tessly
