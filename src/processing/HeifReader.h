// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

class QFile;

namespace tessly {

/// How many leading bytes of a file isHeifFamily() wants to see: the `ftyp` box with its brands.
inline constexpr qsizetype kHeifHeadBytes = 256;

/// Whether `head`, the first bytes of a file, begin with an ISO base media `ftyp` box whose major or
/// compatible brands name a still image of the HEIF family: HEVC-coded (HEIC), AV1-coded (AVIF) or the
/// generic image brands. A video file (brands such as isom or mp42 alone) is none.
[[nodiscard]] bool isHeifFamily(QByteArrayView head);

/// The primary image of the HEIF-family file `fileName` (thumbnails, depth maps, bursts and the other
/// images a file holds are left alone), decoded with libheif, which is opened on the first call. It is
/// upright by the file's transforms (irot, imir, clap), each applied once by libheif, also where they are
/// listed before ispe (heifPrimaryItem()); in sRGB by the file's colr box (convertToSrgb()); deep grey and
/// alpha expanded from limited range where their colour description says so; deeper samples come to
/// 8 bits by rounding, and alpha is laid over white as LoadPicture() does for every reader. The result is
/// RGB32 in a block from allocateImage(). The size the file claims is checked against kMaxPicturePixels and
/// kMaxPictureSide before anything is decoded. Throws OutOfMemoryError when the memory cannot be had, and
/// CommandError when libheif cannot be opened or finds the file damaged, cut off or of a kind it cannot
/// decode: a file is refused whole, never shown in part.
[[nodiscard]] QImage readHeif(const QString& fileName);

class PictureMemory;

/// readHeif() of an open file, from its start; the picture is the block `memory` gives, asked for once the
/// size is checked and before anything is decoded.
[[nodiscard]] QImage readHeif(QFile& file, PictureMemory& memory);

/// Opens libheif and lets it load its codecs now rather than on the first file. False when it cannot.
bool prepareHeifReader();

} // namespace tessly
