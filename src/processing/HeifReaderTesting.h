// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessly::testing {

/// Points the HEIF reader's run-time loader at another library name and forgets any library already found,
/// so that a test can stand in a machine without libheif.
void setHeifLibrary(const std::string& name);

/// Restores the normal library search after setHeifLibrary().
void resetHeifLibrary();

/// Whether libheif could be opened: the reader's tests skip where it cannot.
[[nodiscard]] bool heifLibraryFound();

} // namespace tessly::testing
