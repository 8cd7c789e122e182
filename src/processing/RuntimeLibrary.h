// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tessly {

/// A function of a library opened at run time, before it is cast to its own type.
using LibraryFunction = void (*)();

/// A library opened at run time, for the program's lifetime: it is never closed, so that what it registered
/// or handed out stays valid. On POSIX systems `name` is a soname that the dynamic loader looks for on its
/// usual path; on Windows it is a DLL in the program's own folder, whose own DLLs are found there or in the
/// system's folder (never in the current or another folder of PATH, where anyone could have put one). A null
/// handle when the library cannot be opened, with the system's reason in `error`.
[[nodiscard]] void* openRuntimeLibrary(const std::string& name, std::string& error);

/// The function `symbol` of a library from openRuntimeLibrary(), or nullptr when it has none.
[[nodiscard]] LibraryFunction runtimeLibraryFunction(void* library, const char* symbol);

} // namespace tessly
