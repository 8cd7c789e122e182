// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace tessly::test {

/// Presses Cancel on the system's own dialog that this thread shows, as a user would. False when the
/// thread shows none (yet): Qt's own dialogs are widgets and are closed through them instead.
bool cancelNativeDialog();

/// Puts `name` (a path, or a name in the dialog's folder) into the name box of the system's own file dialog that
/// this thread shows, and presses its OK button. False when none is shown (yet).
bool acceptNativeDialog(const QString& name);

/// Every key and value under the current user's registry, one line each ("key" or "key: value = data"),
/// sorted; empty where the system keeps no registry.
[[nodiscard]] QStringList userRegistry();

/// The folders of the user's own documents (the desktop, documents, downloads, music, pictures, videos and
/// templates), with '/' separators, where the system names them apart from the home; empty elsewhere.
[[nodiscard]] QStringList foldersOfTheUsersDocuments();

} // namespace tessly::test
