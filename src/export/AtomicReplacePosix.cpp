// SPDX-License-Identifier: MIT
#include "export/AtomicReplaceSystem.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessly::filesystem {
namespace {

// The kind of refusal that each system error code the program knows means.
constexpr std::array kKinds{
    CodeKind<int>{EACCES, FileErrorKind::NoPermission},      CodeKind<int>{EPERM, FileErrorKind::NoPermission},
    CodeKind<int>{EROFS, FileErrorKind::ReadOnlyFileSystem}, CodeKind<int>{ENOSPC, FileErrorKind::DiskFull},
    CodeKind<int>{EDQUOT, FileErrorKind::DiskFull},          CodeKind<int>{ENAMETOOLONG, FileErrorKind::NameTooLong},
    CodeKind<int>{EISDIR, FileErrorKind::IsFolder},          CodeKind<int>{ENOENT, FileErrorKind::FolderMissing},
    CodeKind<int>{ENOTDIR, FileErrorKind::FolderMissing}};

FileError errorOf(int code) { return {kindIn(kKinds, code), qt_error_string(code)}; }

QByteArray nativeName(const QString& path) { return QFile::encodeName(path); }

int descriptorOf(Handle handle) { return static_cast<int>(handle); }

// What a new file gets before the umask; a replacement stays private until it has the permissions of the
// file it replaces.
mode_t creationMode(const QString& permissionsOf) { return permissionsOf.isEmpty() ? 0666 : 0600; }

void takePermissions(int descriptor, const QString& permissionsOf)
{
    if (permissionsOf.isEmpty())
        return;
    struct stat info { };
    // A file system without modes refuses the change; the file then stays private.
    if (::stat(nativeName(permissionsOf).constData(), &info) == 0)
        (void)::fchmod(descriptor, info.st_mode & 0777);
}

/// Syncs a folder, so that a rename in it outlasts a power loss. A folder that cannot be synced leaves the
/// rename as durable as the file system makes it on its own; the file is in place either way.
void syncFolderOf(const QString& path)
{
    const int folder
        = ::open(nativeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    (void)::fsync(folder);
    ::close(folder);
}

/// Gives the unnamed file `descriptor` the name `path`, which must not exist; 0 or the error number.
int linkUnnamed(int descriptor, const QString& path)
{
    const QByteArray name = nativeName(path);
    // Through /proc anyone may link a file they hold open; the direct way needs CAP_DAC_READ_SEARCH on older
    // kernels, and is what is left where /proc is not mounted.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    if (::linkat(descriptor, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    return errno;
}

/// An error from linkUnnamed() that says this way of naming a file is not open to us (no /proc, no
/// capability, a file system that takes no links), rather than why any new file would fail.
bool cannotLink(int code)
{
    return code == ENOENT || code == EPERM || code == EACCES || code == EXDEV || code == EOPNOTSUPP || code == ENOSYS
           || code == EINVAL;
}

/// Copies the whole of the unnamed file into the new file `to`.
std::optional<FileError> copyInto(int from, Handle to)
{
    std::array<char, std::size_t{64} * 1024> buffer{};
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errorOf(errno);
        if (got == 0)
            return std::nullopt;
        if (std::optional<FileError> error = writeAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return error;
        offset += got;
    }
}

/// The old way for a complete unnamed file that cannot be linked: a named copy, synced and renamed.
std::optional<FileError> publishCopy(int descriptor, const QString& target)
{
    const QString permissionsOf = QFileInfo::exists(target) ? target : QString();
    const QString folder = QFileInfo(target).absolutePath();
    FileError error;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QString name = temporaryNameIn(folder);
        Handle copy = kNoHandle;
        const Created created = createNew(name, permissionsOf, copy, error);
        if (created == Created::NameTaken)
            continue;
        if (created != Created::Yes)
            return error;
        std::optional<FileError> failure = copyInto(descriptor, copy);
        if (!failure)
            failure = flush(copy);
        if (std::optional<FileError> closed = close(copy); !failure)
            failure = closed;
        if (!failure)
            failure = replace(name, target);
        if (failure)
            removeQuietly(name);
        return failure;
    }
    return error;
}

} // namespace

std::optional<FileError> checkTarget(const QString& target)
{
    if (target.isEmpty())
        return errorOf(ENOENT);
    const QByteArray name = nativeName(target);
    struct stat info { };
    // A name that cannot be looked at is left to the creation and the rename, which say why.
    if (::stat(name.constData(), &info) != 0)
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return errorOf(EISDIR);
    // A device, a pipe or a socket would be replaced by a file: as root, /dev/null by a picture.
    if (!S_ISREG(info.st_mode))
        return FileError{FileErrorKind::NotAFile, {}};
    // The rename would replace a file the user may not write as long as the folder is writable.
    if (::access(name.constData(), W_OK) != 0)
        return errorOf(errno);
    return std::nullopt;
}

Created createSelfRemoving(const QString& target, const QString& /*name*/, const QString& permissionsOf, Handle& handle,
                           FileError& error)
{
#if defined(O_TMPFILE)
    // Without O_EXCL, which would keep the file from ever being linked. Read access is for the copy in
    // publishCopy().
    const int descriptor = ::open(nativeName(QFileInfo(target).absolutePath()).constData(),
                                  O_TMPFILE | O_RDWR | O_CLOEXEC, creationMode(permissionsOf));
    if (descriptor < 0) {
        const int code = errno;
        // Kernels before O_TMPFILE take it for O_DIRECTORY and say EISDIR; file systems without it say
        // EOPNOTSUPP; the rest is why no file can be made there at all.
        if (code == EOPNOTSUPP || code == EISDIR || code == EINVAL || code == ENOSYS)
            return Created::Unsupported;
        error = errorOf(code);
        return Created::Failed;
    }
    takePermissions(descriptor, permissionsOf);
    handle = descriptor;
    return Created::Yes;
#else
    Q_UNUSED(target);
    Q_UNUSED(permissionsOf);
    Q_UNUSED(handle);
    Q_UNUSED(error);
    return Created::Unsupported;
#endif
}

Created createNew(const QString& path, const QString& permissionsOf, Handle& handle, FileError& error)
{
    // A new file gets what the umask and the folder's default ACL give any new file.
    const int descriptor
        = ::open(nativeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creationMode(permissionsOf));
    if (descriptor < 0) {
        const int code = errno;
        error = errorOf(code);
        return code == EEXIST ? Created::NameTaken : Created::Failed;
    }
    takePermissions(descriptor, permissionsOf);
    handle = descriptor;
    return Created::Yes;
}

std::optional<FileError> writeAll(Handle handle, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptorOf(handle), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errorOf(errno);
        }
        if (written == 0)
            return errorOf(EIO);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

std::optional<FileError> flush(Handle handle)
{
    // A file system that cannot sync says EINVAL; that alone is no reason to fail the save. Anything else
    // (a late ENOSPC or EIO on a network disk) means the data may not be there.
    if (::fsync(descriptorOf(handle)) != 0 && errno != EINVAL && errno != ENOTSUP)
        return errorOf(errno);
    return std::nullopt;
}

std::optional<FileError> publish(Handle handle, const QString& /*name*/, const QString& target)
{
    const int descriptor = descriptorOf(handle);
    // The file is closed only once it has its name, too late to keep the old file. A close of a copy of the
    // handle reports what that close would (a network file system's late write error), while the file is
    // still unnamed and goes with the handle.
    const int copy = ::dup(descriptor);
    if (copy < 0 || (::close(copy) != 0 && errno != EINTR)) {
        const FileError error = errorOf(errno);
        closeQuietly(handle);
        return error;
    }
    std::optional<FileError> failure;
    int code = EEXIST;
    // A new target takes the file's first name itself: one step, with no name of ours beside it.
    if (!QFileInfo::exists(target)) {
        code = linkUnnamed(descriptor, target);
        if (code == 0)
            syncFolderOf(target);
    }
    // Between this link and the rename is the one short time when a name of ours stands in the folder.
    const QString folder = QFileInfo(target).absolutePath();
    for (int attempt = 0; attempt < kNameTries && code == EEXIST; ++attempt) {
        const QString name = temporaryNameIn(folder);
        code = linkUnnamed(descriptor, name);
        if (code == 0) {
            failure = replace(name, target);
            if (failure)
                removeQuietly(name);
        }
    }
    if (code != 0)
        failure = cannotLink(code) ? publishCopy(descriptor, target) : errorOf(code);
    closeQuietly(handle);
    return failure;
}

std::optional<FileError> close(Handle handle)
{
    if (::close(descriptorOf(handle)) != 0 && errno != EINTR)
        return errorOf(errno);
    return std::nullopt;
}

void closeQuietly(Handle handle) { ::close(descriptorOf(handle)); }

std::optional<FileError> replace(const QString& from, const QString& to)
{
    if (std::rename(nativeName(from).constData(), nativeName(to).constData()) != 0)
        return errorOf(errno);
    syncFolderOf(to);
    return std::nullopt;
}

void removeQuietly(const QString& path) { ::unlink(nativeName(path).constData()); }

} // namespace tessly::filesystem
