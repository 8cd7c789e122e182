// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace tessly {

/// The causes of a refused file operation that a message names in words of its own; anything else is
/// Other, which only the system's text describes. NotAFile is the program's own refusal of a target that is a
/// device, a pipe or a socket, which a save would otherwise replace with a file.
enum class FileErrorKind {
    NoPermission,
    ReadOnlyFileSystem,
    DiskFull,
    NameTooLong,
    IsFolder,
    FolderMissing,
    NotAFile,
    Other
};

/// A file operation that was refused: the kind of cause, and the system's own text for it (empty where the
/// refusal is the program's own).
struct FileError {
    FileErrorKind kind = FileErrorKind::Other;
    QString systemText;
};

} // namespace tessly
