// SPDX-License-Identifier: MIT
#pragma once

#include "processing/PictureLimits.h"
#include "surfaces/StdPicture.h"

#include <QImage>
#include <QString>

#include <cstdint>

class QFile;

namespace tessly {

/// The pixel word that stands where a file holds no pixel (the rows a cut-off bitmap no longer has, the
/// pixels a run-length bitmap skips): black. A palette bitmap shows its first palette colour there instead.
inline constexpr std::uint32_t kMissingPixelWord = 0xff000000u;

/// Reads a picture file with Qt's image readers (JPEG, BMP, PNG, GIF, TIFF, WebP, …), or with libheif for
/// HEIC and AVIF (readHeif(), HeifReader.h), each known by its content; upright by its orientation (for a JPEG
/// the Exif orientation, wherever its segment stands; for HEIF the container's transforms). Every pixel of the result
/// comes from the file or is kMissingPixelWord; where the file has alpha, the result is what a viewer shows,
/// the picture laid over white: each channel c of alpha a (fractions) gives 255 × (c × a + 1 − a), rounded,
/// so that whatever lies under full transparency, and what a reader leaves transparent (the screen of a GIF
/// with a transparent colour, where its data ends), shows as white. Throws OutOfMemoryError when the
/// picture's memory cannot be had, and CommandError, with the reader's reason, for a missing file, a file
/// that is not a picture it reads, one whose size the reader cannot tell before decoding, or one larger than
/// kMaxPicturePixels or longer than kMaxPictureSide; a refused size costs no decoding.
[[nodiscard]] StdPicture LoadPicture(const QString& fileName);

/// Where LoadPicture() puts the picture it decodes.
class PictureMemory {
public:
    PictureMemory() = default;
    virtual ~PictureMemory() = default;
    PictureMemory(const PictureMemory&) = delete;
    PictureMemory& operator=(const PictureMemory&) = delete;
    /// The block the upright picture ends in, asked for once, as soon as its size is known from the file's
    /// header and before anything is decoded: RGB32, width × height, one contiguous block as allocateImage()
    /// gives. A null image when the memory cannot be had.
    [[nodiscard]] virtual QImage block(int width, int height) = 0;
};

/// Blocks from allocateImage(), in the process that asks.
class OwnPictureMemory : public PictureMemory {
public:
    [[nodiscard]] QImage block(int width, int height) override;
};

/// LoadPicture() of an open file, read from where it starts, whatever its name; the picture's pixels are
/// the block `memory` gives.
[[nodiscard]] StdPicture LoadPicture(QFile& file, PictureMemory& memory);

} // namespace tessly
