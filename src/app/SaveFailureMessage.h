#pragma once

#include "export/JpegWriter.h"

#include <QString>

namespace tessly {

/// The message of a failed save: "保存できませんでした。", the file's name, and the reason, in Japanese for
/// the file system's common refusals and in the writer's or the system's own words otherwise.
[[nodiscard]] QString saveFailureMessage(const QString& fileName, const JpegSaveResult& result);

} // namespace tessly
