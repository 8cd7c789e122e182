// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QIcon>
#include <QImage>
#include <QString>

#include <vector>

namespace tessly {

// The window's icon and its two stored pictures are read before its first frame. QImageReader would first
// open every image-format plugin installed to learn which formats each reads, and the icon would load Qt's
// ICO plugin for one small bitmap; these read the same pixels without either.

/// The images of an icon file whose entries are uncompressed 24-bit bitmaps, every pixel opaque, as in
/// resources/tessly.ico, in the file's order: the pixels Qt's ICO reader gives them. Entries kept as PNG
/// files (the largest sizes, for Explorer) are left out. Nothing for any other file.
[[nodiscard]] std::vector<QImage> iconBitmaps(QByteArrayView ico);

/// The window's icon from the icon file `resource`, at each of its sizes: read by iconBitmaps(), or by Qt's ICO
/// reader when the file is not one that iconBitmaps() reads.
[[nodiscard]] QIcon storedIcon(const QString& resource);

/// The JPEG picture `resource`, decoded by Qt's JPEG plugin loaded by its name; through QImageReader where that
/// plugin cannot be loaded so.
[[nodiscard]] QImage storedJpeg(const QString& resource);

} // namespace tessly
