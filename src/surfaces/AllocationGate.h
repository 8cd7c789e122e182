// SPDX-License-Identifier: MIT
#pragma once

namespace tessly {

/// Whether the picture allocation about to be made is to fail as if the memory could not be had. The
/// program links the gate that never refuses (AllocationGate.cpp); the tests link one of their own that
/// refuses on request, to show that every step which allocates a picture survives a refusal.
[[nodiscard]] bool allocationRefused();

} // namespace tessly
