// SPDX-License-Identifier: MIT
// Leaks one block on purpose and ends, so that a sanitizer build shows which leaks its programs report
// when nothing in the environment says how: "fontconfig" leaks a block that the font library allocates,
// which the programs' own suppressions must cover; "plain" leaks one of its own, which must still be found.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Kept where the leak checker cannot see it once main has returned.
void* volatile lastBlock = nullptr;

int leakFromFontconfig()
{
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "no libfontconfig.so.1: %s\n", dlerror());
        return 2;
    }
    using CreatePattern = void* (*)();
    auto create = reinterpret_cast<CreatePattern>(dlsym(library, "FcPatternCreate"));
    if (create == nullptr) {
        std::fprintf(stderr, "libfontconfig.so.1 has no FcPatternCreate\n");
        return 2;
    }
    lastBlock = create();
    lastBlock = nullptr;
    return 0;
}

int leakPlainly()
{
    lastBlock = std::malloc(192);
    lastBlock = nullptr;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "fontconfig") == 0)
        return leakFromFontconfig();
    if (argc == 2 && std::strcmp(argv[1], "plain") == 0)
        return leakPlainly();
    std::fprintf(stderr, "usage: %s fontconfig|plain\n", argv[0]);
    return 2;
}
