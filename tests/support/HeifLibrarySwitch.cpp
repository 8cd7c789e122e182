// SPDX-License-Identifier: MIT
#include "support/HeifLibrarySwitch.h"

#include "platform/RuntimeLibrary.h"
#include "processing/HeifLibrary.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace tessly {

namespace {

// Decoder processes that a test starts (tessly_test_decode) take the test's choice from their environment.
constexpr const char* kVariable = "TESSLY_TEST_HEIF_LIBRARY";

// The choice for this process, read from the variable on first use and then shared by the
// functions below; a variable unset or empty leaves it without a value, so the system's library
// applies.
std::optional<std::string>& standIn()
{
    static std::optional<std::string> library = [] {
        const QByteArray named = qgetenv(kVariable);
        return named.isEmpty() ? std::nullopt : std::optional<std::string>(named.toStdString());
    }();
    return library;
}

} // namespace

std::string heifLibraryCandidate() { return standIn().value_or(systemHeifLibraryName()); }

} // namespace tessly

namespace tessly::testing {

void setHeifLibrary(const std::string& name)
{
    standIn() = name;
    // Both places change together: this process keeps its value after the first read, while a
    // child started later learns it from the variable.
    qputenv(kVariable, QByteArray::fromStdString(name));
}

void resetHeifLibrary()
{
    standIn().reset();
    qunsetenv(kVariable);
}

bool heifLibraryFound()
{
    std::string error;
    return openRuntimeLibrary(heifLibraryCandidate(), error) != nullptr;
}

} // namespace tessly::testing
