// SPDX-License-Identifier: MIT
#include "processing/HeifLibrary.h"

namespace tessly {

std::string heifLibraryCandidate() { return systemHeifLibraryName(); }

} // namespace tessly
