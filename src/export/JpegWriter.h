// SPDX-License-Identifier: MIT
#pragma once

#include "export/FileError.h"
#include "surfaces/DeviceContext.h"

#include <QString>

#include <cstdint>
#include <optional>

class QIODevice;

namespace tessly {

/// Why a save did not happen; the window says it in words.
enum class JpegFailure {
    None,            ///< saved
    NothingToSave,   ///< the device context holds no picture
    NoPixels,        ///< the width or height asked for is below 1; `detail` is "width × height"
    DeviceNotOpen,   ///< the device given to writeJpeg is not open for writing
    EncoderNotFound, ///< no JPEG library could be loaded; `detail` is the loader's reason
    EncoderLacks,    ///< a library was found without a function the encoder needs; `detail` names both
    EncoderError,    ///< the library stopped on an error; `detail` is its message
    WriteFailed,     ///< the device refused a write; `detail` is its reason
    FileRefused,     ///< the file system refused the file; `fileError` says why, `detail` is the system's text
};

/// Outcome of a save: saved, or why not, with the system's or the library's own words where there are some.
struct JpegSaveResult {
    JpegFailure failure = JpegFailure::None;
    QString detail;
    std::optional<FileErrorKind> fileError;

    [[nodiscard]] bool ok() const { return failure == JpegFailure::None; }
};

/// Encodes the top-left width × height pixels of `dc` as a baseline JPEG (JFIF, 4:2:0, no metadata) into
/// `device`, which must already be open for writing. `dc` must not be null (an image that is not
/// Format_RGB32 gives a null one); a width or height below 1 fails, one beyond the pixels is clipped to them.
/// The rows are read where they lie and never copied. `quality` follows the IJG scale (50 gives the
/// standard tables); values outside 1..100 are clamped by libjpeg. Output goes to the device in 64 KiB
/// chunks as it is produced; a device write that fails ends the encoding with the device's errorString().
[[nodiscard]] JpegSaveResult writeJpeg(QIODevice& device, const DeviceContext& dc, std::int32_t width,
                                       std::int32_t height, std::uint8_t quality);

/// The colour space, as libjpeg's J_COLOR_SPACE value, in which the encoder hands libjpeg the RGB32 rows where
/// they lie: what anything that feeds libjpeg the same rows must use.
[[nodiscard]] int rgb32ColourSpace();

/// Writes the top-left width × height pixels of `dc` as a baseline JPEG file named `fileName`, at the
/// standard IJG `quality` scale, through writeJpeg and with its input rules. The name is used exactly as given
/// (no extension added). The file is written beside the target under a short temporary name and replaces it
/// only once complete: on any failure an existing file is left untouched and nothing new remains on disk.
/// `reserved` is always 0 and is ignored.
[[nodiscard]] JpegSaveResult DCSavetoJPEG(const DeviceContext& dc, std::int32_t width, std::int32_t height,
                                          const QString& fileName, std::uint8_t quality, std::int32_t reserved);

} // namespace tessly
