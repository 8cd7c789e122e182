// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace tessly {

/// The file that a drop onto the window opens: the first of the dropped URLs, when it names a local file
/// that is not a folder. Nothing for a folder, a URL of another scheme, text without URLs or no data.
/// Whether the file holds a picture is left to the loader, as for a name typed into the open dialog.
[[nodiscard]] std::optional<QString> droppedFile(const QMimeData* data);

} // namespace tessly
