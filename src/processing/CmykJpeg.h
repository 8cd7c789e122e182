// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace tessly {

/// The CMYK JPEG in `file` (read again from its start) as sRGB, decoded again from its CMYK samples with libjpeg-turbo
/// (the library the JPEG writer opens): through its CMYK `profile` where that can be used, else by a naive inversion,
/// each of red, green and blue (1 − C)(1 − K) and so on, of the ink amounts. `adobe` says the samples are stored
/// inverted (0 for full ink), as Photoshop writes them with its Adobe segment. RGB32, unturned, the size
/// that Qt's reader gave (`size`). A null image, for the caller to keep Qt's decode, where the library cannot
/// be opened, the file does not decode to CMYK of that size, or the memory cannot be had.
[[nodiscard]] QImage decodeCmykJpeg(QIODevice& file, QSize size, const QByteArray& profile, bool adobe);

/// Opens the JPEG library now rather than on the first CMYK JPEG, for a process that opens nothing once it has
/// locked itself in. False where it cannot be opened.
bool prepareCmykJpegDecoder();

} // namespace tessly
