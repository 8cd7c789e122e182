// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/Color.h"
#include "surfaces/DeviceContext.h"
#include "surfaces/PictureBox.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <string>

namespace tessly {

/// Same size and the same colour in every pixel (the unused top byte of a word does not count).
[[nodiscard]] bool operator==(const DeviceContext& a, const DeviceContext& b);

} // namespace tessly

namespace tessly::test {

/// The pixels of `dc` copied into an image of their own (RGB32), for a test to compare with later.
[[nodiscard]] QImage copyPixels(const DeviceContext& dc);

/// A box of `box`'s size that shows the same pixels and that neither box draws into through the other: the same
/// picture, shared, where `box` shows its picture as it is, else rows of its own holding `box`'s pixels. The
/// program never copies a box; a test keeps one to compare with, or to run a second way on.
[[nodiscard]] PictureBox copyOf(const PictureBox& box);

/// A picture whose every pixel has its own colour, so that a wrong source pixel shows: red = x, green = y,
/// blue = a mix of both.
[[nodiscard]] QImage patternImage(int width, int height);

/// The colour that patternImage() gives at (x, y).
[[nodiscard]] Color patternColor(int x, int y);

/// Writes `image` to `path` in `format` ("PNG", "JPG", "BMP", …); fails the calling test when it cannot.
void writeImage(const QImage& image, const QString& path, const char* format, int quality = 95);

/// Writes `bytes` to the file `path` and gives `path` back; fails the calling test when it cannot.
QString writeBytes(const QString& path, const QByteArray& bytes);

/// The picture LoadPicture() opens from `file`, or nothing when it refuses it.
[[nodiscard]] std::optional<QImage> tryLoad(const QString& file);

/// Why LoadPicture() refuses `file` ("out of memory: …" when for want of memory), or "opened".
[[nodiscard]] std::string refusal(const QString& file);

} // namespace tessly::test
