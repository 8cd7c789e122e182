// SPDX-License-Identifier: MIT
#include "export/JpegLibrary.h"

namespace tessly {

std::vector<std::string> jpegLibraryCandidates() { return systemJpegLibraryNames(); }

} // namespace tessly
