// SPDX-License-Identifier: MIT
#pragma once

namespace tessly::test {

/// While it lives, the calls that the test program itself makes to `function` of the system DLL `library`
/// (its own code and the core it links; not those of other DLLs) go to `replacement`: the program's import
/// table entry is swapped, and swapped back when it goes. Windows only.
class ImportPatch {
public:
    ImportPatch(const char* library, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    /// Whether the entry was found and swapped.
    [[nodiscard]] bool applied() const { return slot_ != nullptr; }
    /// The function the entry held before.
    [[nodiscard]] void* original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

} // namespace tessly::test
