// SPDX-License-Identifier: MIT
#pragma once

#include <shobjidl.h>

namespace tessly::testing {

/// Called with the system's file dialog once it is set up, just before it is shown, and with nullptr once it has
/// closed. Tests set it to look at the dialog while it is shown and to answer it; the program never does.
using FileDialogObserver = void (*)(IFileDialog* dialog);

/// Sets the observer of the system's file dialogs; nullptr for none.
void observeFileDialogs(FileDialogObserver observer);

} // namespace tessly::testing
