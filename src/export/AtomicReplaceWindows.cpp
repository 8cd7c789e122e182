// SPDX-License-Identifier: MIT
#include "export/AtomicReplaceSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <string>

#include <windows.h>

namespace tessly::filesystem {
namespace {

FileErrorKind kindOf(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
        return FileErrorKind::NoPermission;
    case ERROR_WRITE_PROTECT:
        return FileErrorKind::ReadOnlyFileSystem;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileErrorKind::DiskFull;
    case ERROR_FILENAME_EXCED_RANGE:
        return FileErrorKind::NameTooLong;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
        return FileErrorKind::FolderMissing;
    default:
        return FileErrorKind::Other;
    }
}

FileError errorOf(DWORD code) { return {kindOf(code), qt_error_string(static_cast<int>(code))}; }

FileError lastError() { return errorOf(GetLastError()); }

/// The absolute name in the system's own form, with the prefix that lifts the 260-character limit on
/// the whole path (a long file name in a deep folder goes past it).
std::wstring nativeName(const QString& path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native.toStdWString();
    if (native.startsWith(QLatin1String("\\\\")))
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    else
        native = QStringLiteral("\\\\?\\") + native;
    return native.toStdWString();
}

HANDLE handleOf(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

/// The name as given, in the system's separators: only so does the system take NUL, COM1 or \\.\pipe\…
/// for the device it names, where the long-path form would name a file in the folder.
std::wstring plainName(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

/// The type of what `name` opens, without reading or writing it and without creating anything; 0 when it
/// does not open.
DWORD typeOf(const std::wstring& name)
{
    const HANDLE opened = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD type = GetFileType(opened);
    CloseHandle(opened);
    return type;
}

} // namespace

std::optional<FileError> checkTarget(const QString& target)
{
    if (target.isEmpty())
        return errorOf(ERROR_PATH_NOT_FOUND);
    // A device or a pipe would take the picture's bytes, or be replaced by a file of that name.
    DWORD type = typeOf(plainName(target));
    if (type == 0)
        type = typeOf(nativeName(target));
    if (type != 0 && type != FILE_TYPE_DISK)
        return FileError{FileErrorKind::NotAFile, {}};
    const DWORD attributes = GetFileAttributesW(nativeName(target).c_str());
    // A name that cannot be looked at is left to the creation and the rename, which say why.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    // The rename would be refused with "access denied"; the kind says what the user can do about it.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileError{FileErrorKind::IsFolder, qt_error_string(ERROR_ACCESS_DENIED)};
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return errorOf(ERROR_ACCESS_DENIED);
    return std::nullopt;
}

Created createNew(const QString& path, const QString& /*permissionsOf*/, Handle& handle, FileError& error)
{
    // The new file takes the folder's inherited security, as the file it replaces did when it was made.
    const HANDLE file
        = CreateFileW(nativeName(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = errorOf(code);
        return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? Created::NameTaken : Created::Failed;
    }
    handle = reinterpret_cast<Handle>(file);
    return Created::Yes;
}

std::optional<FileError> writeAll(Handle handle, const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handleOf(handle), data, chunk, &written, nullptr))
            return lastError();
        if (written == 0)
            return errorOf(ERROR_WRITE_FAULT);
        data += written;
        size -= written;
    }
    return std::nullopt;
}

std::optional<FileError> flushAndClose(Handle handle)
{
    std::optional<FileError> failure;
    // A device that cannot flush says so with ERROR_INVALID_FUNCTION; that alone is no reason to fail.
    if (!FlushFileBuffers(handleOf(handle)) && GetLastError() != ERROR_INVALID_FUNCTION)
        failure = lastError();
    if (!CloseHandle(handleOf(handle)) && !failure)
        failure = lastError();
    return failure;
}

void closeQuietly(Handle handle) { CloseHandle(handleOf(handle)); }

std::optional<FileError> replace(const QString& from, const QString& to)
{
    // QFile::rename does not overwrite; MoveFileEx replaces the target as one rename on the same volume.
    if (!MoveFileExW(nativeName(from).c_str(), nativeName(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
    return std::nullopt;
}

void removeQuietly(const QString& path) { DeleteFileW(nativeName(path).c_str()); }

} // namespace tessly::filesystem
