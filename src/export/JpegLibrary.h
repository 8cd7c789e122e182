// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

namespace tessly {

/// A library that the JPEG writer may load at run time: a QLibrary name and version.
struct JpegLibraryName {
    QString name;
    int version; ///< negative: no version suffix

    bool operator==(const JpegLibraryName&) const = default;
};

/// The names that libjpeg-turbo's library goes by on this system, in the order they are tried.
[[nodiscard]] std::vector<JpegLibraryName> systemJpegLibraryNames();

/// The libraries the writer tries, in order; it loads them again whenever the list changes. The program
/// links the choice of the system's names (JpegLibraryChoice.cpp); the tests link one of their own, which
/// can stand in a missing or unsuitable encoder.
[[nodiscard]] std::vector<JpegLibraryName> jpegLibraryCandidates();

} // namespace tessly
