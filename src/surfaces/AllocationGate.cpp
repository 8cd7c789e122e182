// SPDX-License-Identifier: MIT
#include "surfaces/AllocationGate.h"

namespace tessly {

// Only the system refuses memory to the program.
bool allocationRefused() { return false; }

} // namespace tessly
