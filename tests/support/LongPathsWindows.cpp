// SPDX-License-Identifier: MIT
#include "support/LongPaths.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <string>

namespace tessly::test {
namespace {

std::wstring wide(const QString& path) { return extendedPath(path).toStdWString(); }

// Mixed kana and Latin letters, so that the chain is long in characters without being long in any one name.
const QString kFolderName = QStringLiteral("とても長いフォルダーの名前_") + QString(40, u'x');

} // namespace

QString extendedPath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return native.startsWith(QLatin1String("\\\\?\\")) ? native : QStringLiteral("\\\\?\\") + native;
}

QString makeFolderChain(const QString& base, int length)
{
    QString folder = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    // Each level adds 57 characters while the number has one digit, so a base of 20 and a length
    // of 260 end at 305 after five levels. CreateDirectoryW makes one level at a time, so the base
    // must exist, and a level that is already there fails the chain.
    for (int i = 1; folder.size() <= length; ++i) {
        folder += QStringLiteral("/%1-").arg(i) + kFolderName;
        if (!CreateDirectoryW(wide(folder).c_str(), nullptr))
            return {};
    }
    return folder;
}

bool writeFileAt(const QString& path, const QByteArray& bytes)
{
    const HANDLE file
        = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok
        = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) && written == DWORD(bytes.size());
    // CloseHandle comes first, so the handle is closed even when the write failed.
    return CloseHandle(file) && ok;
}

QByteArray readFileAt(const QString& path)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    QByteArray bytes;
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, qsizetype(read));
    CloseHandle(file);
    return bytes;
}

QStringList namesIn(const QString& folder)
{
    QStringList names;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((wide(folder) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        // Without this, collect() and removeTree() would go into the folder itself and its parent
        // without end.
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    names.sort();
    return names;
}

namespace {

bool isFolder(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void collect(const QString& folder, const QString& prefix, QStringList& paths)
{
    for (const QString& name : namesIn(folder)) {
        paths.append(prefix + name);
        if (isFolder(folder + QLatin1Char('/') + name))
            collect(folder + QLatin1Char('/') + name, prefix + name + QLatin1Char('/'), paths);
    }
}

} // namespace

QStringList treeOf(const QString& folder)
{
    QStringList paths;
    collect(folder, QString(), paths);
    // The walk puts a/b before a-b, but plain string order puts '-' before '/', so the whole list
    // is sorted again.
    paths.sort();
    return paths;
}

void removeTree(const QString& folder)
{
    for (const QString& name : namesIn(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (isFolder(path))
            removeTree(path);
        else
            DeleteFileW(wide(path).c_str());
    }
    // RemoveDirectoryW takes only an empty folder, so the contents go first.
    RemoveDirectoryW(wide(folder).c_str());
}

} // namespace tessly::test
