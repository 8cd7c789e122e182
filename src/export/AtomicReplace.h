// SPDX-License-Identifier: MIT
#pragma once

#include "export/FileError.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessly {

/// Writes a file beside its target and puts it in the target's place in one step: until commit() succeeds
/// the target is untouched, and a file that never gets there is removed. Where the system allows, the file
/// removes itself when the process dies or the power fails before the commit (an unnamed file on Linux, one
/// marked for deletion on Windows); elsewhere it has a short name of its own, which only this object
/// removes. The short name is what lets a target whose own name is as long as the file system allows be
/// replaced.
class AtomicReplace {
public:
    /// `target` is used as given; a symbolic link is followed, so that the file it leads to is replaced.
    explicit AtomicReplace(const QString& target);
    /// Removes the temporary file unless commit() succeeded.
    ~AtomicReplace();
    AtomicReplace(const AtomicReplace&) = delete;
    AtomicReplace& operator=(const AtomicReplace&) = delete;

    /// Creates the temporary file. A new target gets the system's default permissions, an existing one
    /// keeps its own; an existing target that may not be written, a folder, or anything that is not a file
    /// (a device, a pipe, a socket) is refused here, with nothing created.
    [[nodiscard]] std::optional<FileError> open();
    /// Appends all `size` bytes to the temporary file.
    [[nodiscard]] std::optional<FileError> write(const char* data, std::size_t size);
    /// Flushes the temporary file to the disk and renames it over the target.
    [[nodiscard]] std::optional<FileError> commit();

private:
    void abandon();

    QString target_;
    QString temporary_;
    std::intptr_t handle_;
    bool selfRemoving_ = false;
};

} // namespace tessly
