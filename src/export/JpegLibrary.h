// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace tessly {

/// The file names that libjpeg-turbo's library goes by on this system, in the order they are tried; each is
/// opened by openRuntimeLibrary() and its search rule.
[[nodiscard]] std::vector<std::string> systemJpegLibraryNames();

/// The libraries the writer tries, in order; it loads them again whenever the list changes. The program
/// links the choice of the system's names (JpegLibraryChoice.cpp); the tests link one of their own, which
/// can stand in a missing or unsuitable encoder.
[[nodiscard]] std::vector<std::string> jpegLibraryCandidates();

} // namespace tessly
