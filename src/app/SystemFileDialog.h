// SPDX-License-Identifier: MIT
#pragma once

namespace tessly {

/// Whether the file dialog is the system's own rather than Qt's. On Windows it is: the common dialog that
/// people know there. Elsewhere the desktop's dialogs (GTK's, the desktop portal's) add every chosen file
/// to the desktop's list of recent files, a record of where the pictures are; Qt's own dialog keeps none.
[[nodiscard]] bool usesSystemFileDialog();

} // namespace tessly
