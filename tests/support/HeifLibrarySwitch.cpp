// SPDX-License-Identifier: MIT
#include "support/HeifLibrarySwitch.h"

#include "platform/RuntimeLibrary.h"
#include "processing/HeifLibrary.h"

#include <optional>

namespace tessly {

namespace {

std::optional<std::string>& standIn()
{
    static std::optional<std::string> library;
    return library;
}

} // namespace

std::string heifLibraryCandidate() { return standIn().value_or(systemHeifLibraryName()); }

} // namespace tessly

namespace tessly::testing {

void setHeifLibrary(const std::string& name) { standIn() = name; }

void resetHeifLibrary() { standIn().reset(); }

bool heifLibraryFound()
{
    std::string error;
    return openRuntimeLibrary(heifLibraryCandidate(), error) != nullptr;
}

} // namespace tessly::testing
