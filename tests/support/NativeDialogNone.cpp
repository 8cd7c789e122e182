// SPDX-License-Identifier: MIT
#include "support/NativeDialog.h"

namespace tessly::test {

// Qt draws its dialogs itself on these platforms: there is no system dialog to cancel or answer.
bool cancelNativeDialog() { return false; }

bool acceptNativeDialog(const QString&) { return false; }

// Settings here are files, which the tests look at as files.
QStringList userRegistry() { return {}; }

// The home is looked at as a whole.
QStringList foldersOfTheUsersDocuments() { return {}; }

} // namespace tessly::test
