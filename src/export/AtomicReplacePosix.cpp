// SPDX-License-Identifier: MIT
#include "export/AtomicReplaceSystem.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessly::filesystem {
namespace {

FileErrorKind kindOf(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return FileErrorKind::NoPermission;
    case EROFS:
        return FileErrorKind::ReadOnlyFileSystem;
    case ENOSPC:
    case EDQUOT:
        return FileErrorKind::DiskFull;
    case ENAMETOOLONG:
        return FileErrorKind::NameTooLong;
    case EISDIR:
        return FileErrorKind::IsFolder;
    case ENOENT:
    case ENOTDIR:
        return FileErrorKind::FolderMissing;
    default:
        return FileErrorKind::Other;
    }
}

FileError errorOf(int code) { return {kindOf(code), qt_error_string(code)}; }

QByteArray nativeName(const QString& path) { return QFile::encodeName(path); }

int descriptorOf(Handle handle) { return static_cast<int>(handle); }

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

Created createNew(const QString& path, const QString& permissionsOf, Handle& handle, FileError& error)
{
    // A replacement stays private until it has the permissions of the file it replaces; a new file gets
    // what the umask and the folder's default ACL give any new file.
    const mode_t mode = permissionsOf.isEmpty() ? 0666 : 0600;
    const int descriptor = ::open(nativeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor < 0) {
        const int code = errno;
        error = errorOf(code);
        return code == EEXIST ? Created::NameTaken : Created::Failed;
    }
    if (!permissionsOf.isEmpty()) {
        struct stat info { };
        // A file system without modes refuses the change; the file then stays private.
        if (::stat(nativeName(permissionsOf).constData(), &info) == 0)
            (void)::fchmod(descriptor, info.st_mode & 0777);
    }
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

std::optional<FileError> flushAndClose(Handle handle)
{
    const int descriptor = descriptorOf(handle);
    int failure = 0;
    // A file system that cannot sync says EINVAL; that alone is no reason to fail the save. Anything else
    // (a late ENOSPC or EIO on a network disk) means the data may not be there.
    if (::fsync(descriptor) != 0 && errno != EINVAL && errno != ENOTSUP)
        failure = errno;
    if (::close(descriptor) != 0 && errno != EINTR && failure == 0)
        failure = errno;
    if (failure != 0)
        return errorOf(failure);
    return std::nullopt;
}

void closeQuietly(Handle handle) { ::close(descriptorOf(handle)); }

std::optional<FileError> replace(const QString& from, const QString& to)
{
    if (std::rename(nativeName(from).constData(), nativeName(to).constData()) != 0)
        return errorOf(errno);
    return std::nullopt;
}

void removeQuietly(const QString& path) { ::unlink(nativeName(path).constData()); }

} // namespace tessly::filesystem
