// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Folders and files behind paths longer than the system's old 260-character limit, made, read and removed
// through the system's calls with the "\\?\" form, so that the tests do not rely on the file code they check.
// Windows only.
namespace tessly::test {

/// The absolute, native name of `path` in the "\\?\" form, which no length limit applies to but the system's
/// own of 32767 characters.
[[nodiscard]] QString extendedPath(const QString& path);

/// Makes a chain of folders under `base` whose deepest one's absolute path has more than `length`
/// characters, and returns that folder in Qt's form ('/'), or an empty string when a folder cannot be made.
[[nodiscard]] QString makeFolderChain(const QString& base, int length);

[[nodiscard]] bool writeFileAt(const QString& path, const QByteArray& bytes);

/// The file's bytes; an empty array when it cannot be read.
[[nodiscard]] QByteArray readFileAt(const QString& path);

/// The names in `folder`, hidden ones included, sorted.
[[nodiscard]] QStringList namesIn(const QString& folder);

/// Everything beneath `folder`, as paths relative to it, sorted: what a test compares before and after.
[[nodiscard]] QStringList treeOf(const QString& folder);

/// Removes `folder` and everything in it.
void removeTree(const QString& folder);

} // namespace tessly::test
