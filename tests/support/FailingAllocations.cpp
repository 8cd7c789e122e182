// SPDX-License-Identifier: MIT
#include "support/FailingAllocations.h"

#include "surfaces/AllocationGate.h"

namespace tessly {

namespace {

// Allocations still to fail on purpose.
int injectedFailures = 0;

} // namespace

bool allocationRefused()
{
    if (injectedFailures <= 0)
        return false;
    --injectedFailures;
    return true;
}

} // namespace tessly

namespace tessly::testing {

void failNextImageAllocations(int count) { injectedFailures = count; }

} // namespace tessly::testing
