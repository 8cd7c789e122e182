// SPDX-License-Identifier: MIT
#pragma once

// The system calls behind AtomicReplace: one side per system, in AtomicReplacePosix.cpp and
// AtomicReplaceWindows.cpp. Every error carries the system's own code, turned into a FileError there.

#include "export/AtomicReplace.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessly::filesystem {

/// A file descriptor or a HANDLE.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

/// Refuses a target that cannot be replaced: an empty name, a folder, anything that is not a file (a device,
/// a pipe, a socket, also at the end of a link), or an existing file that may not be written. Nothing for a
/// target that does not exist yet. Creates nothing.
[[nodiscard]] std::optional<FileError> checkTarget(const QString& target);

enum class Created { Yes, NameTaken, Failed };

/// Creates `path`, which must not exist yet, open for writing. When `permissionsOf` names an existing file
/// the new one gets its permissions, else the system's defaults for a new file.
[[nodiscard]] Created createNew(const QString& path, const QString& permissionsOf, Handle& handle, FileError& error);

[[nodiscard]] std::optional<FileError> writeAll(Handle handle, const char* data, std::size_t size);

/// Flushes the file to the disk and closes it; the handle is closed whatever the outcome.
[[nodiscard]] std::optional<FileError> flushAndClose(Handle handle);

void closeQuietly(Handle handle);

/// Renames `from` over `to` in one step, replacing a file that stands at `to`.
[[nodiscard]] std::optional<FileError> replace(const QString& from, const QString& to);

void removeQuietly(const QString& path);

} // namespace tessly::filesystem
