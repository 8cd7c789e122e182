// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessly {

/// The name libheif's library goes by on this system: a soname on POSIX systems, a DLL beside the program
/// on Windows. Here rather than beside the reader, so that the window, which links the choice below but
/// reads no picture itself, does not take in the reader with it.
[[nodiscard]] inline std::string systemHeifLibraryName()
{
#if defined(_WIN32)
    return "libheif.dll";
#else
    return "libheif.so.1";
#endif
}

/// The library the HEIF reader opens; it opens it again whenever the name changes. The program links the
/// choice of the system's name (HeifLibraryChoice.cpp); the tests link one of their own, which can stand in
/// a machine without libheif.
[[nodiscard]] std::string heifLibraryCandidate();

} // namespace tessly
