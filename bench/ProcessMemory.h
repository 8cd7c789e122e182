// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tessly::bench {

/// The most memory this process has held resident at once since it started, in bytes; 0 where the
/// system does not say.
[[nodiscard]] std::uint64_t peakResidentBytes();

/// The memory this process holds resident now, in bytes; 0 where the system does not say.
[[nodiscard]] std::uint64_t residentBytes();

} // namespace tessly::bench
