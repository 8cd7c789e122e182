// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessly::testing {

/// Points the writer's run-time loader at another library (a file name, as openRuntimeLibrary() takes it) and
/// forgets any library already found, so that a test can stand in a missing or unsuitable encoder. Test
/// programs link this choice of library (JpegLibrarySwitch.cpp) in place of the program's, which always takes
/// the system's.
void setJpegLibrary(const std::string& name);

/// Restores the normal library search after setJpegLibrary().
void resetJpegLibrary();

} // namespace tessly::testing
