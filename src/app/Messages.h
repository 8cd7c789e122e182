// SPDX-License-Identifier: MIT
#pragma once

#include "export/JpegWriter.h"
#include "processing/Mosaic.h"

#include <QString>

namespace tessly::messages {

// Every message the window shows, in one place; the core reports what happened and these say it.

/// The warning when a column or row count above 50 is typed.
[[nodiscard]] QString tooManyDivisions();
/// The question before the slowest reduction (OK and Cancel).
[[nodiscard]] QString slowReduction();
/// Shown when a step could not get the memory for a picture and so changed nothing.
[[nodiscard]] QString outOfMemory();
/// Why 実行 refused its fields.
[[nodiscard]] QString mosaicRefused(MosaicRefusal why);
/// Ctrl+F found no face in the working picture.
[[nodiscard]] QString noFacesFound();
/// The face detector's module could not be opened or failed, so no face was looked for.
[[nodiscard]] QString faceDetectorMissing();
/// A failed save: "保存できませんでした。", the file's name, and the reason, in Japanese for the common causes
/// and in the writer's or the system's own words for the rest.
[[nodiscard]] QString saveFailed(const QString& fileName, const JpegSaveResult& result);

/// The one line said on standard error when no window can be shown, before the toolkit's own texts are in
/// place: `display` names the display that did not answer, empty when the environment named none. In
/// Japanese where the user's language is Japanese, else in English.
[[nodiscard]] QString noDisplay(const QString& display, bool japanese);

} // namespace tessly::messages
