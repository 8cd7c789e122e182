// SPDX-License-Identifier: MIT
#include "app/SystemFileDialog.h"

namespace tessly {

bool usesSystemFileDialog() { return false; }

// Qt's own dialog is the file dialog here; nothing calls this side.
std::optional<FileDialogAnswer> chooseWithSystemFileDialog(const FileDialogRequest&, QWidget*)
{
    Q_ASSERT_X(false, "chooseWithSystemFileDialog", "no system file dialog on this platform");
    return std::nullopt;
}

} // namespace tessly
