// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace tessly::bench {

/// Writes a photo-like JPEG (quality 90) of width × height to `path`: smooth gradients with soft waves and
/// grain, about as hard for the codec as a photo. False when it cannot.
[[nodiscard]] bool writePhoto(const QString& path, int width, int height);

} // namespace tessly::bench
