// SPDX-License-Identifier: MIT
#include "support/JpegLibrarySwitch.h"

#include "export/JpegLibrary.h"

#include <optional>

namespace tessly {

namespace {

std::optional<JpegLibraryName>& standIn()
{
    static std::optional<JpegLibraryName> library;
    return library;
}

} // namespace

std::vector<JpegLibraryName> jpegLibraryCandidates()
{
    if (standIn())
        return {*standIn()};
    return systemJpegLibraryNames();
}

} // namespace tessly

namespace tessly::testing {

void setJpegLibrary(const QString& name, int version) { standIn() = JpegLibraryName{name, version}; }

void resetJpegLibrary() { standIn().reset(); }

} // namespace tessly::testing
