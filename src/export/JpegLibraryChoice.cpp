// SPDX-License-Identifier: MIT
#include "export/JpegLibrary.h"

namespace tessly {

std::vector<JpegLibraryName> jpegLibraryCandidates() { return systemJpegLibraryNames(); }

} // namespace tessly
