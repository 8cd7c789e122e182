// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessly::testing {

/// Points the HEIF reader at another library name, so that a test can stand in a machine without libheif.
/// Test programs link this choice of library (HeifLibrarySwitch.cpp) in place of the program's, which always
/// takes the system's.
void setHeifLibrary(const std::string& name);

/// The choice holds in the decoder processes started after it too, where they are the tests' own decoder
/// (tessly_test_decode), which links this switch.
/// Restores the system's library after setHeifLibrary().
void resetHeifLibrary();

/// Whether the library the reader would open now can be opened: the reader's tests skip where it cannot.
[[nodiscard]] bool heifLibraryFound();

} // namespace tessly::testing
