// SPDX-License-Identifier: MIT
#include "support/VersionRecordWindows.h"

#include <cstdio>

namespace tessly::test {

// Loads a file's version resource into one buffer, which the other methods query in place. A
// failed load leaves that buffer empty. The fixed block and the translation are looked up only
// after found() agrees, and text() gets the same check by asking for the translation first.
VersionRecord::VersionRecord(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return;
    data_.resize(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data()))
        data_.clear();
}

// The result points into data_, so it must not outlive this record.
const VS_FIXEDFILEINFO* VersionRecord::fixed() const
{
    void* value = nullptr;
    UINT length = 0;
    if (!found() || !VerQueryValueW(data_.data(), L"\\", &value, &length) || length != sizeof(VS_FIXEDFILEINFO))
        return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(value);
}

bool VersionRecord::firstTranslation(WORD& language, WORD& codePage) const
{
    void* value = nullptr;
    UINT length = 0;
    if (!found() || !VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &length)
        || length < 2 * sizeof(WORD))
        return false;
    const auto* words = static_cast<const WORD*>(value);
    language = words[0];
    codePage = words[1];
    return true;
}

std::string VersionRecord::text(const wchar_t* name) const
{
    WORD language = 0;
    WORD codePage = 0;
    if (!firstTranslation(language, codePage))
        return "<missing>";
    // Eight hex digits and the closing null: language 0x0409 with code page 0x04B0 gives
    // "040904B0".
    wchar_t block[9];
    std::swprintf(block, 9, L"%04X%04X", unsigned(language), unsigned(codePage));
    const std::wstring key = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), key.c_str(), &value, &length) || value == nullptr)
        return "<missing>";
    // The length counts the closing null where there is one.
    std::wstring wide(static_cast<const wchar_t*>(value), length);
    while (!wide.empty() && wide.back() == L'\0')
        wide.pop_back();
    // The first call only measures. Given an explicit length it counts no closing null, so the
    // string fits exactly; empty text yields 0 and an empty string.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

} // namespace tessly::test
