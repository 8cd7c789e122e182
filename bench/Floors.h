// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/DeviceContext.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

// The least each click could cost, measured with the same library or the same kind of memory in the
// same process: what the bench sets every click against.

namespace tessly::bench {

/// Bytes of the buffer that evictCaches() overwrites: twice the largest last-level cache in sight.
inline constexpr std::size_t kEvictionBytes = std::size_t{64} << 20;

/// Overwrites a buffer of kEvictionBytes, so that what is timed next starts from main memory, as a click
/// after a pause does. The buffer is had and touched on the first call and kept: call it once before
/// taking the process's baseline memory, and that baseline holds it.
void evictCaches();

struct DecodeFloor {
    double milliseconds = 0;
    QImage image; ///< the decoded pixels, RGB32, for a check against what the click decoded
};

/// libjpeg-turbo decoding `path` straight into a fresh block from allocateImage(), as the RGB32 words the
/// pictures hold; the allocation and the reading of the file are timed too. Nothing when it fails.
[[nodiscard]] std::optional<DecodeFloor> decodeFloor(const QString& path);

struct EncodeFloor {
    double milliseconds = 0;
    std::size_t bytes = 0; ///< size of the JPEG made
};

/// libjpeg-turbo encoding the top-left width × height pixels of `rows` into memory with the writer's
/// settings (its defaults, 4:2:0, the given IJG quality, the rows read in place); the output buffer is had
/// and touched beforehand, so only the encoding is timed. Nothing when it fails.
[[nodiscard]] std::optional<EncodeFloor> encodeFloor(const DeviceContext& rows, int width, int height, int quality);

/// Allocating a block of rows × rowWords words with allocateImage() and setting every byte of it, timed
/// together: what a step that writes that many fresh rows cannot undercut.
[[nodiscard]] double freshMemsetMilliseconds(int rowWords, int rows);

/// Point sampling: pixel (j, i) of a fresh `working`-sized block from allocateImage() takes pixel
/// (⌊j × step⌋, ⌊i × step⌋) of `rows` (the last row or column where that lies past them), read and written
/// in one loop, timed with the allocation: what 決定 cannot undercut.
[[nodiscard]] double freshSampleMilliseconds(const DeviceContext& rows, double step, QSize working);

/// Setting the pixels of `area` in a width × height block from allocateImage() whose pages are resident
/// already: what a step that writes those pixels of an existing picture cannot undercut.
[[nodiscard]] double residentMemsetMilliseconds(int width, int height, QRect area);

} // namespace tessly::bench
