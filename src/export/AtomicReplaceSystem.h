// SPDX-License-Identifier: MIT
#pragma once

// The system calls behind AtomicReplace: one side per system, in AtomicReplacePosix.cpp and
// AtomicReplaceWindows.cpp. Every error carries the system's own code, turned into a FileError there.

#include "export/FileError.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessly::filesystem {

/// A system's error code and the kind of refusal it means.
template <typename Code>
struct CodeKind {
    Code code;
    FileErrorKind kind;
};

/// The kind that `table` gives `code`; Other for a code it does not hold.
template <typename Code, std::size_t Size>
[[nodiscard]] FileErrorKind kindIn(const std::array<CodeKind<Code>, Size>& table, Code code)
{
    for (const CodeKind<Code>& entry : table)
        if (entry.code == code)
            return entry.kind;
    return FileErrorKind::Other;
}

/// A file descriptor or a HANDLE.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

/// How many fresh names a temporary file is tried under. Each try draws from 36^8 names; more than a few taken
/// in a row means something else is wrong.
inline constexpr int kNameTries = 16;

/// A fresh short name in `folder` for a temporary file (defined in AtomicReplace.cpp, for both sides).
[[nodiscard]] QString temporaryNameIn(const QString& folder);

/// Refuses a target that cannot be replaced: an empty name, a folder, anything that is not a file (a device,
/// a pipe, a socket, also at the end of a link), or an existing file that may not be written. Nothing for a
/// target that does not exist yet. Creates nothing.
[[nodiscard]] std::optional<FileError> checkTarget(const QString& target);

enum class Created { Yes, NameTaken, Unsupported, Failed };

/// Creates a temporary file for `target` in its folder, open for writing, that the system removes by itself
/// should the process end before publish(): an unnamed file on Linux; on Windows the file `name`, marked for
/// deletion. Unsupported where the system or the file system has no such file, with nothing left behind;
/// the caller then falls back on createNew(). Permissions as for createNew().
[[nodiscard]] Created createSelfRemoving(const QString& target, const QString& name, const QString& permissionsOf,
                                         Handle& handle, FileError& error);

/// Creates `path`, which must not exist yet, open for writing. When `permissionsOf` names an existing file
/// the new one gets its permissions, else the system's defaults for a new file.
[[nodiscard]] Created createNew(const QString& path, const QString& permissionsOf, Handle& handle, FileError& error);

[[nodiscard]] std::optional<FileError> writeAll(Handle handle, const char* data, std::size_t size);

/// Flushes the file to the disk; the handle stays open.
[[nodiscard]] std::optional<FileError> flush(Handle handle);

/// Puts a flushed file from createSelfRemoving() in the place of `target` in one step (`name` is what it
/// was created under, where it has one), and closes the handle whatever the outcome. On failure the file is
/// gone and the target untouched.
[[nodiscard]] std::optional<FileError> publish(Handle handle, const QString& name, const QString& target);

/// Closes a handle; for a file from createSelfRemoving() that has not been published, that removes it.
[[nodiscard]] std::optional<FileError> close(Handle handle);

void closeQuietly(Handle handle);

/// Renames `from` over `to` in one step, replacing a file that stands at `to`.
[[nodiscard]] std::optional<FileError> replace(const QString& from, const QString& to);

void removeQuietly(const QString& path);

} // namespace tessly::filesystem
