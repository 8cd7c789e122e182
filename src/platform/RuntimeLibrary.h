// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessly {

/// A function of a library opened at run time, before it is cast to its own type.
using LibraryFunction = void (*)();

/// A library opened at run time, for the program's lifetime: it is never closed, so that what it registered
/// or handed out stays valid. Every library the program opens at run time is opened here, under one search
/// rule. On POSIX systems `name` is a soname that the dynamic loader looks for on its usual path (the program
/// has no run path, so never in the folder it is started in). On Windows `name` is a DLL's file name alone,
/// looked for in the program's own folder, then in the system's, and the DLLs it needs in the same two
/// places: never in the current folder or another folder of PATH, where anyone could have put one. A null
/// handle when the library cannot be opened, with the system's reason in `error`.
[[nodiscard]] void* openRuntimeLibrary(const std::string& name, std::string& error);

/// The function `symbol` of a library from openRuntimeLibrary(), or nullptr when it has none.
[[nodiscard]] LibraryFunction runtimeLibraryFunction(void* library, const char* symbol);

} // namespace tessly
