// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <shobjidl.h>

namespace tessly::test {

/// The system's file dialog while it is shown (set up, just before and during Show), else nullptr.
[[nodiscard]] IFileDialog* shownFileDialog();

/// The top-level window of the system's dialog that this thread shows, or nullptr.
[[nodiscard]] HWND shownDialogWindow();

} // namespace tessly::test
