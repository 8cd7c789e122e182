// SPDX-License-Identifier: MIT
#include "support/NativeDialog.h"

#include <windows.h>

#include <cwchar>

namespace tessly::test {
namespace {

// The common dialogs' top-level window is of the system's dialog class.
BOOL CALLBACK findShownDialog(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    if (IsWindowVisible(window) && GetClassNameW(window, className, 16) > 0 && std::wcscmp(className, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool cancelNativeDialog()
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findShownDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr)
        return false;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
}

} // namespace tessly::test
