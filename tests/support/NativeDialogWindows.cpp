// SPDX-License-Identifier: MIT
#include "support/NativeDialogWindows.h"

#include "app/SystemFileDialogWatch.h"
#include "support/NativeDialog.h"

#include <QDir>

#include <shlobj.h>

#include <cwchar>
#include <string>
#include <vector>

namespace tessly::test {
namespace {

// Finds the system dialog that the current thread shows, answers it with button messages, and
// lists the user's registry and document folders. watchFileDialog() stores the dialog in `shown`,
// which acceptNativeDialog() needs to set the name, while the window comes from
// shownDialogWindow(). `shown` takes no reference of its own, so it must be cleared before the
// dialog is released.
IFileDialog* shown = nullptr;

// The common dialogs' top-level window is of the system's dialog class.
BOOL CALLBACK findShownDialog(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    if (IsWindowVisible(window) && GetClassNameW(window, className, 16) > 0 && std::wcscmp(className, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

QString text(const wchar_t* characters, std::size_t length)
{
    return QString::fromWCharArray(characters, static_cast<qsizetype>(length));
}

/// A value's data as text: strings as they are, anything else as its bytes in hexadecimal.
QString dataText(DWORD type, const std::vector<BYTE>& data, DWORD size)
{
    // The size is in bytes and a string's stored terminator counts: "ab" has 6 bytes and gives 3
    // characters. An odd size can't be whole UTF-16 units, so it goes to hexadecimal.
    if ((type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && size % 2 == 0)
        return text(reinterpret_cast<const wchar_t*>(data.data()), size / 2);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(size)).toHex());
}

// Lists the key, then its values, then each subkey by recursion. A key that can't be queried or
// opened still gets its own line.
void addTree(HKEY key, const QString& path, QStringList& lines)
{
    lines << path;
    DWORD subkeys = 0;
    DWORD longestSubkey = 0;
    DWORD values = 0;
    DWORD longestValueName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values, &longestValueName,
                         &longestData, nullptr, nullptr)
        != ERROR_SUCCESS)
        return;
    // The longest name lengths leave out the terminating zero, which the calls need room for.
    std::vector<wchar_t> name(std::max(longestSubkey, longestValueName) + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0; i < values; ++i) {
        // Each call overwrites the length with what it used, so it is set back to the full buffer
        // every time.
        auto nameLength = static_cast<DWORD>(name.size());
        auto dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize) == ERROR_SUCCESS)
            lines << QStringLiteral("%1: %2 = %3")
                         .arg(path, text(name.data(), nameLength), dataText(type, data, dataSize));
    }
    for (DWORD i = 0; i < subkeys; ++i) {
        auto nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        const std::wstring subkeyName(name.data(), nameLength);
        HKEY subkey = nullptr;
        if (RegOpenKeyExW(key, subkeyName.c_str(), 0, KEY_READ, &subkey) != ERROR_SUCCESS) {
            lines << path + u'\\' + text(subkeyName.data(), subkeyName.size());
            continue;
        }
        addTree(subkey, path + u'\\' + text(subkeyName.data(), subkeyName.size()), lines);
        RegCloseKey(subkey);
    }
}

} // namespace

IFileDialog* shownFileDialog() { return shown; }

HWND shownDialogWindow()
{
    HWND dialog = nullptr;
    // Windows of other threads aren't looked at, so this must run on the thread that shows the
    // dialog.
    EnumThreadWindows(GetCurrentThreadId(), findShownDialog, reinterpret_cast<LPARAM>(&dialog));
    return dialog;
}

bool cancelNativeDialog()
{
    HWND dialog = shownDialogWindow();
    if (dialog == nullptr)
        return false;
    // Posted, not sent: the dialog handles the press in its own message loop after this returns,
    // so true doesn't mean that it has closed.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
}

bool acceptNativeDialog(const QString& name)
{
    HWND dialog = shownDialogWindow();
    IFileDialog* fileDialog = shownFileDialog();
    if (dialog == nullptr || fileDialog == nullptr)
        return false;
    // As if typed: the dialog reads its name box when OK is pressed.
    if (FAILED(fileDialog->SetFileName(QDir::toNativeSeparators(name).toStdWString().c_str())))
        return false;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
}

QStringList userRegistry()
{
    QStringList lines;
    addTree(HKEY_CURRENT_USER, QStringLiteral("HKCU"), lines);
    lines.sort();
    return lines;
}

QStringList foldersOfTheUsersDocuments()
{
    QStringList folders;
    for (const KNOWNFOLDERID& id : {FOLDERID_Desktop, FOLDERID_Documents, FOLDERID_Downloads, FOLDERID_Music,
                                    FOLDERID_Pictures, FOLDERID_Videos, FOLDERID_Templates}) {
        PWSTR path = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
            folders << QDir::fromNativeSeparators(QString::fromWCharArray(path));
        // The caller must free the path whether or not the call succeeded, and a null one is
        // allowed.
        CoTaskMemFree(path);
    }
    return folders;
}

} // namespace tessly::test

namespace tessly {

// Every program that links this file watches the program's file dialogs, in place of the program's watch.
void watchFileDialog(IFileDialog* dialog) { test::shown = dialog; }

} // namespace tessly
