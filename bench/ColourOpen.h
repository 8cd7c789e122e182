// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace tessly::bench {

/// The first 開く of a 24-megapixel photo, each in a fresh process, three ways: as sRGB without a profile,
/// with an sRGB profile, and with a Display P3 profile; set against the floor of its conversion, measured
/// in the P3 photo's process after its click, the fastest of three passes: Little CMS's cmsDoTransform over the same
/// rows, on the same threads the loader shares them among, its transform made beforehand. Prints one table and the
/// goals: P3 開く within sRGB 開く + 1.15 × floor, and the sRGB profile's 開く within the noise of the plain one. With
/// `smoke` a small photo, once. False when a click or its floor failed.
[[nodiscard]] bool benchColourOpen(const QString& folder, int runs, bool smoke);

/// In a fresh process: 開く of `photo` in a real window, checked to open at width × height; prints
/// "colour.first" and, with `floor`, "colour.floor" and "colour.floor.one" (one thread), in milliseconds.
[[nodiscard]] int runColourOpen(const QString& photo, int width, int height, bool floor, int argc, char** argv);

} // namespace tessly::bench
