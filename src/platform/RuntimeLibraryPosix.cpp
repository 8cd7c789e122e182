// SPDX-License-Identifier: MIT
#include "platform/RuntimeLibrary.h"

#include <dlfcn.h>

namespace tessly {

void* openRuntimeLibrary(const std::string& name, std::string& error)
{
    // Local, so that its symbols resolve nothing of the program's or of another library's.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : name + ": cannot be opened";
    }
    return library;
}

LibraryFunction runtimeLibraryFunction(void* library, const char* symbol)
{
    return reinterpret_cast<LibraryFunction>(dlsym(library, symbol));
}

} // namespace tessly
