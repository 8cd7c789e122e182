// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace tessly::bench {

/// The first 開く of a 12-megapixel HEIC (a photo-like picture encoded by heif-enc), each in a fresh
/// process, against its floor: heif-convert decoding the same file, its process and libheif's loading
/// included, as 開く pays for loading libheif too. Prints one table; skipped, with the reason, where heif-enc,
/// heif-convert or libheif are missing. With `smoke` one small photo, once. False when a click or its floor
/// failed.
[[nodiscard]] bool benchHeifOpen(const QString& folder, int runs, bool smoke);

/// In a fresh process: 開く of `photo` in a real window, checked to open at width × height, and once more
/// in the same window; prints "heif.first", "heif.first.handler" and "heif.repeat" in milliseconds.
[[nodiscard]] int runHeifOpen(const QString& photo, int width, int height, int argc, char** argv);

} // namespace tessly::bench
