// SPDX-License-Identifier: MIT
#pragma once

#include <shobjidl.h>

namespace tessly {

/// Told of the system's file dialog once it is set up, just before it is shown, and with nullptr once it has
/// closed. The program links the watch that looks at nothing (SystemFileDialogWatchWindows.cpp); the tests link one
/// that keeps the dialog, to look at it and answer it while it is shown.
void watchFileDialog(IFileDialog* dialog);

} // namespace tessly
