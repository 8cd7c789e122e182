#pragma once

#include "export/AtomicReplace.h"
#include "surfaces/DeviceContext.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class QIODevice;

namespace tessly {

/// Outcome of a save: ok, or why not. A failure of the file system gives its kind, which the window puts in
/// words, and the system's own text as the reason; any other failure gives the reason in plain Japanese words.
struct JpegSaveResult {
    JpegSaveResult() = default;
    JpegSaveResult(bool ok, QString reason, std::optional<FileErrorKind> fileError = std::nullopt)
        : ok(ok), reason(std::move(reason)), fileError(fileError)
    {
    }

    bool ok = false;
    QString reason;
    std::optional<FileErrorKind> fileError;
};

/// Encodes the top-left width × height pixels of `dc` as a baseline JPEG (JFIF, 4:2:0, no metadata) into
/// `device`, which must already be open for writing. `dc` must not be null (an image that is not
/// Format_RGB32 gives a null one); a width or height below 1 fails, one beyond the pixels is clipped to them.
/// The rows are read where they lie and never copied. `quality` follows the IJG scale (50 gives the
/// standard tables); values outside 1..100 are clamped by libjpeg. Output goes to the device in 64 KiB
/// chunks as it is produced; a device write that fails ends the encoding with the device's errorString().
[[nodiscard]] JpegSaveResult writeJpeg(QIODevice& device, const DeviceContext& dc, std::int32_t width,
                                       std::int32_t height, std::uint8_t quality);

/// Writes the top-left width × height pixels of `dc` as a baseline JPEG file named `fileName`, at the
/// standard IJG `quality` scale, with the same input rules as writeJpeg. The name is used exactly as given
/// (no extension added). The file is written beside the target under a short temporary name and replaces it
/// only once complete: on any failure an existing file is left untouched and nothing new remains on disk.
/// `reserved` is always 0 and is ignored.
[[nodiscard]] JpegSaveResult DCSavetoJPEG(const DeviceContext& dc, std::int32_t width, std::int32_t height,
                                          const QString& fileName, std::uint8_t quality, std::int32_t reserved);

/// Points the run-time loader at another library (QLibrary name and version) and forgets any library
/// already found, so that a test can simulate a missing or unsuitable encoder.
void setJpegLibraryForTesting(const QString& name, int version);

/// Restores the normal library search after setJpegLibraryForTesting.
void resetJpegLibraryForTesting();

} // namespace tessly
