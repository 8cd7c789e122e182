// SPDX-License-Identifier: MIT
#include "platform/RuntimeLibrary.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace tessly {

namespace {

// The folder of the running program, with its closing backslash; empty when the system cannot say.
std::wstring programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A path that filled the buffer may have been cut: try again with more room (long paths).
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

} // namespace

void* openRuntimeLibrary(const std::string& name, std::string& error)
{
    // A path would be loaded from wherever it leads.
    if (name.find_first_of("\\/:") != std::string::npos) {
        error = name + " is not the name of a file alone";
        return nullptr;
    }
    const std::wstring folder = programFolder();
    if (folder.empty()) {
        error = "the program's folder is unknown (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // By its full path beside the program, its own DLLs from there or the system's folder; else from the
    // system's folder alone. Never from the current folder or PATH.
    HMODULE library = LoadLibraryExW((folder + wide(name)).c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    DWORD code = library == nullptr ? GetLastError() : ERROR_SUCCESS;
    if (library == nullptr && code == ERROR_MOD_NOT_FOUND) {
        library = LoadLibraryExW(wide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        code = library == nullptr ? GetLastError() : ERROR_SUCCESS;
    }
    if (library == nullptr)
        error
            = name + " cannot be loaded from the program's folder or the system's (error " + std::to_string(code) + ")";
    return reinterpret_cast<void*>(library);
}

LibraryFunction runtimeLibraryFunction(void* library, const char* symbol)
{
    return reinterpret_cast<LibraryFunction>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

} // namespace tessly
