// SPDX-License-Identifier: MIT
#include "export/AtomicReplaceSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include <windows.h>

namespace tessly::filesystem {
namespace {

// The kind of refusal that each system error code the program knows means.
constexpr std::array kKinds{CodeKind<DWORD>{ERROR_ACCESS_DENIED, FileErrorKind::NoPermission},
                            CodeKind<DWORD>{ERROR_WRITE_PROTECT, FileErrorKind::ReadOnlyFileSystem},
                            CodeKind<DWORD>{ERROR_DISK_FULL, FileErrorKind::DiskFull},
                            CodeKind<DWORD>{ERROR_HANDLE_DISK_FULL, FileErrorKind::DiskFull},
                            CodeKind<DWORD>{ERROR_FILENAME_EXCED_RANGE, FileErrorKind::NameTooLong},
                            CodeKind<DWORD>{ERROR_PATH_NOT_FOUND, FileErrorKind::FolderMissing},
                            CodeKind<DWORD>{ERROR_INVALID_DRIVE, FileErrorKind::FolderMissing},
                            CodeKind<DWORD>{ERROR_BAD_NETPATH, FileErrorKind::FolderMissing},
                            CodeKind<DWORD>{ERROR_DIRECTORY, FileErrorKind::FolderMissing}};

FileError errorOf(DWORD code) { return {kindIn(kKinds, code), qt_error_string(static_cast<int>(code))}; }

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

// The system's limit on a whole name, prefix included. Windows refuses a longer one; Wine cuts it short and
// creates the file under the shortened name, somewhere nobody chose.
constexpr std::size_t kLongestName = 32767;

/// Marks an open file to be deleted when its last handle closes, or takes the mark back.
bool markForDeletion(HANDLE file, bool deleteIt)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

/// Renames the open file over `to`. FILE_RENAME_INFO ends in a name of any length, so it is built in a
/// buffer of its own, aligned as the structure needs.
bool renameByHandle(HANDLE file, const std::wstring& to)
{
    const std::size_t nameBytes = to.size() * sizeof(wchar_t);
    const std::size_t size
        = std::max(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t), sizeof(FILE_RENAME_INFO));
    const std::size_t words = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    const auto buffer = std::make_unique<std::max_align_t[]>(words);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.get());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    // Past the declared one-element array: the name's room is in the buffer.
    auto* name = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(info) + offsetof(FILE_RENAME_INFO, FileName));
    std::copy(to.begin(), to.end(), name);
    name[to.size()] = L'\0';
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size)) != FALSE;
}

/// A refusal that says the system cannot do this at all, rather than why this file cannot be renamed.
bool notSupported(DWORD code)
{
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION
           || code == ERROR_CALL_NOT_IMPLEMENTED;
}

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
    const std::wstring name = nativeName(target);
    if (name.size() > kLongestName)
        return errorOf(ERROR_FILENAME_EXCED_RANGE);
    // A device or a pipe would take the picture's bytes, or be replaced by a file of that name.
    DWORD type = typeOf(plainName(target));
    if (type == 0)
        type = typeOf(name);
    if (type != 0 && type != FILE_TYPE_DISK)
        return FileError{FileErrorKind::NotAFile, {}};
    const DWORD attributes = GetFileAttributesW(name.c_str());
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

Created createSelfRemoving(const QString& /*target*/, const QString& name, const QString& /*permissionsOf*/,
                           Handle& handle, FileError& error)
{
    // DELETE access is what both the mark and the rename by handle need.
    const std::wstring native = nativeName(name);
    if (native.size() > kLongestName) {
        error = errorOf(ERROR_FILENAME_EXCED_RANGE);
        return Created::Failed;
    }
    const HANDLE file
        = CreateFileW(native.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
            return Created::NameTaken;
        // A folder that refuses DELETE access to a new file may still take a plain one.
        if (code == ERROR_ACCESS_DENIED)
            return Created::Unsupported;
        error = errorOf(code);
        return Created::Failed;
    }
    // A mark, not FILE_FLAG_DELETE_ON_CLOSE: only a mark can be taken back before the rename.
    if (!markForDeletion(file, true)) {
        CloseHandle(file);
        DeleteFileW(native.c_str());
        return Created::Unsupported;
    }
    handle = reinterpret_cast<Handle>(file);
    return Created::Yes;
}

Created createNew(const QString& path, const QString& /*permissionsOf*/, Handle& handle, FileError& error)
{
    const std::wstring name = nativeName(path);
    if (name.size() > kLongestName) {
        error = errorOf(ERROR_FILENAME_EXCED_RANGE);
        return Created::Failed;
    }
    // The new file takes the folder's inherited security, as the file it replaces did when it was made.
    const HANDLE file
        = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

std::optional<FileError> flush(Handle handle)
{
    // A device that cannot flush says so with ERROR_INVALID_FUNCTION; that alone is no reason to fail.
    if (!FlushFileBuffers(handleOf(handle)) && GetLastError() != ERROR_INVALID_FUNCTION)
        return lastError();
    return std::nullopt;
}

std::optional<FileError> publish(Handle handle, const QString& name, const QString& target)
{
    const HANDLE file = handleOf(handle);
    if (!markForDeletion(file, false)) {
        const FileError error = lastError();
        CloseHandle(file);
        return error;
    }
    if (renameByHandle(file, nativeName(target))) {
        CloseHandle(file);
        return std::nullopt;
    }
    const DWORD code = GetLastError();
    if (notSupported(code)) {
        // The file now keeps its name when closed; the old way renames it by name.
        CloseHandle(file);
        std::optional<FileError> failure = replace(name, target);
        if (failure)
            removeQuietly(name);
        return failure;
    }
    // Marked again, the file goes with its handle; should the mark fail, it goes by name.
    const bool marked = markForDeletion(file, true);
    CloseHandle(file);
    if (!marked)
        removeQuietly(name);
    return errorOf(code);
}

std::optional<FileError> close(Handle handle)
{
    if (!CloseHandle(handleOf(handle)))
        return lastError();
    return std::nullopt;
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
