// SPDX-License-Identifier: MIT
#pragma once

// The face detector's module, opened at run time on the first search: a library of its own, so that the
// program starts without loading the detector or the libraries it needs. A plain C interface, so that the
// module and the program need not share a C++ runtime.

#include <cstddef>

extern "C" {

/// One face found, in the pixels of the grey image searched: left and top inclusive, right and bottom
/// exclusive.
struct TesslyFaceBox {
    double left;
    double top;
    double right;
    double bottom;
    double score;
};

/// Searches `grey` (width × height bytes, rows `stride` bytes apart) for faces. Writes up to `capacity` of
/// them to `boxes`, the surest first, and returns how many it found, or kTesslyFacesOutOfMemory or
/// kTesslyFacesFailed. The detector is built on the first call and kept; the search's own memory is
/// released before the call returns.
using TesslyFindFaces = int (*)(const unsigned char* grey, int width, int height, std::ptrdiff_t stride,
                                TesslyFaceBox* boxes, int capacity);

/// Builds the detector if it is not built yet, so that a search can start at once; returns 0, or
/// kTesslyFacesOutOfMemory or kTesslyFacesFailed.
using TesslyPrepareFaces = int (*)();
}

namespace tessly {

inline constexpr const char* kFindFacesSymbol = "tessly_find_faces";
inline constexpr const char* kPrepareFacesSymbol = "tessly_prepare_faces";
inline constexpr int kTesslyFacesOutOfMemory = -1;
inline constexpr int kTesslyFacesFailed = -2;

} // namespace tessly
