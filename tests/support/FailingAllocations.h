// SPDX-License-Identifier: MIT
#pragma once

namespace tessly::testing {

/// Makes the next `count` picture allocations fail as if the memory could not be had, so that tests can
/// show that every step which allocates a picture survives it. 0 ends the injection. Test programs link
/// this gate (FailingAllocations.cpp) in place of the program's, which never refuses.
void failNextImageAllocations(int count);

} // namespace tessly::testing
