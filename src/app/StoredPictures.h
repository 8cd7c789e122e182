// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QIcon>
#include <QImage>
#include <QString>

namespace tessly {

// The window's icon and its two stored pictures are read before its first frame. QImageReader would first
// open every image-format plugin installed to learn which formats each reads, and the icon would load Qt's
// ICO plugin for one small bitmap; these read the same pixels without either.

/// The image of an icon file that holds one uncompressed 24-bit bitmap, every pixel opaque, as
/// resources/tessly.ico does: the pixels Qt's ICO reader gives it. A null image for any other file.
[[nodiscard]] QImage iconBitmap(QByteArrayView ico);

/// The window's icon from the icon file `resource`: read by iconBitmap(), or by Qt's ICO reader when the file is
/// not one that iconBitmap() reads.
[[nodiscard]] QIcon storedIcon(const QString& resource);

/// The JPEG picture `resource`, decoded by Qt's JPEG plugin loaded by its name; through QImageReader where that
/// plugin cannot be loaded so.
[[nodiscard]] QImage storedJpeg(const QString& resource);

} // namespace tessly
