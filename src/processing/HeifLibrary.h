// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessly {

/// The name libheif's library goes by on this system: a soname on POSIX systems, a DLL beside the program
/// on Windows.
[[nodiscard]] std::string systemHeifLibraryName();

/// The library the HEIF reader opens; it opens it again whenever the name changes. The program links the
/// choice of the system's name (HeifLibraryChoice.cpp); the tests link one of their own, which can stand in
/// a machine without libheif.
[[nodiscard]] std::string heifLibraryCandidate();

} // namespace tessly
