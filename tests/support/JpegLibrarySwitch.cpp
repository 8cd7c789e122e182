// SPDX-License-Identifier: MIT
#include "support/JpegLibrarySwitch.h"

#include "export/JpegLibrary.h"

#include <optional>

namespace tessly {

namespace {

// Holds the test's library while one is set; without a value the system's names apply.
std::optional<std::string>& standIn()
{
    static std::optional<std::string> library;
    return library;
}

} // namespace

std::vector<std::string> jpegLibraryCandidates()
{
    if (standIn())
        return {*standIn()};
    return systemJpegLibraryNames();
}

} // namespace tessly

namespace tessly::testing {

void setJpegLibrary(const std::string& name) { standIn() = name; }

void resetJpegLibrary() { standIn().reset(); }

} // namespace tessly::testing
