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
/// A failed save: "保存できませんでした。", the file's name, and the reason, in Japanese for the common causes
/// and in the writer's or the system's own words for the rest.
[[nodiscard]] QString saveFailed(const QString& fileName, const JpegSaveResult& result);

} // namespace tessly::messages
