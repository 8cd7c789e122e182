// SPDX-License-Identifier: MIT
#pragma once

// The version record of a Windows program file, read as Explorer's properties page reads it.

#include <windows.h>

#include <string>
#include <vector>

namespace tessly::test {

/// The version record of the file at a path; found() is false when the file carries none.
class VersionRecord {
public:
    explicit VersionRecord(const std::wstring& path);

    [[nodiscard]] bool found() const { return !data_.empty(); }
    /// The fixed part (numbers, flags, type), or null when the record has none.
    [[nodiscard]] const VS_FIXEDFILEINFO* fixed() const;
    /// The language and code page of the first string table, as VarFileInfo\Translation lists it.
    [[nodiscard]] bool firstTranslation(WORD& language, WORD& codePage) const;
    /// A text of the first string table as UTF-8, or "<missing>".
    [[nodiscard]] std::string text(const wchar_t* name) const;

private:
    std::vector<unsigned char> data_;
};

} // namespace tessly::test
