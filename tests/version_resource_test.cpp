// SPDX-License-Identifier: MIT
// Reads the version record and the icon that windres compiled into tessly.exe, as Explorer's
// properties page and the taskbar do. Built for Windows only; tessly.exe lies beside this program.

#include "support/VersionRecordWindows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring programPath()
{
    const QString path
        = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/tessly.exe"));
    return path.toStdWString();
}

class VersionResourceTest : public ::testing::Test {
protected:
    tessly::test::VersionRecord record{programPath()};
};

// The numbers and texts are CMake's, from the project's one version; no test names a version of its own.
TEST_F(VersionResourceTest, NumbersAreTheProjectVersionForAnApplication)
{
    ASSERT_TRUE(record.found()) << "tessly.exe carries no version record";
    const VS_FIXEDFILEINFO* fixed = record.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(TESSLY_VERSION_MINOR, TESSLY_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(TESSLY_VERSION_TWEAK, TESSLY_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(TESSLY_VERSION_MINOR, TESSLY_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(TESSLY_VERSION_TWEAK, TESSLY_VERSION_PATCH));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u); // no debug, pre-release or patched flags
}

TEST_F(VersionResourceTest, TextsAreJapaneseUnicode)
{
    ASSERT_TRUE(record.found()) << "tessly.exe carries no version record";
    WORD language = 0;
    WORD codePage = 0;
    ASSERT_TRUE(record.firstTranslation(language, codePage));
    EXPECT_EQ(language, 0x0411); // Japanese
    EXPECT_EQ(codePage, 1200);   // UTF-16

    EXPECT_EQ(record.text(L"ProductName"), TESSLY_PRODUCT_NAME);
    EXPECT_EQ(record.text(L"Comments"), TESSLY_PRODUCT_NAME);
    EXPECT_EQ(record.text(L"InternalName"), "Tessly");
    EXPECT_EQ(record.text(L"FileVersion"), TESSLY_RELEASE);
    EXPECT_EQ(record.text(L"ProductVersion"), TESSLY_RELEASE);
    EXPECT_EQ(record.text(L"OriginalFilename"), "tessly.exe");
}

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
    reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name));
    return TRUE;
}

TEST(ProgramIcon, TheFirstIconGroupHoldsTheMosaicAtEverySize)
{
    HMODULE program
        = LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << GetLastError();
    std::vector<std::wstring> groups;
    EnumResourceNamesW(program, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, collectName, LONG_PTR(&groups));
    ASSERT_FALSE(groups.empty()) << "tessly.exe carries no icon";

    // The group Explorer shows is the first; its directory lists the picture at 16 to 256 pixels of 24 bits,
    // 16 first.
    const wchar_t* first
        = groups.front()[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(groups.front().substr(1))) : groups.front().c_str();
    HRSRC found = FindResourceW(program, first, MAKEINTRESOURCEW(14));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(program, found)));
    ASSERT_NE(bytes, nullptr);
    const int sides[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
    constexpr int kCount = int(sizeof sides / sizeof sides[0]);
    ASSERT_GE(SizeofResource(program, found), 6u + 14u * kCount);
    auto word = [bytes](int at) { return std::uint16_t(bytes[at] | (bytes[at + 1] << 8)); };
    EXPECT_EQ(word(2), 1);      // icons
    ASSERT_EQ(word(4), kCount); // pictures
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(sides[i]);
        EXPECT_EQ(bytes[6 + 14 * i], sides[i] % 256);     // width, 0 for 256
        EXPECT_EQ(bytes[6 + 14 * i + 1], sides[i] % 256); // height
        EXPECT_EQ(word(6 + 14 * i + 6), 24);              // bits per pixel
    }

    // Loaded as the system loads it for a title bar at 100 %, 150 % and 200 %, the grid's top-left square is
    // red, the band above it grey and the line below the band black.
    for (const int n : {16, 24, 32}) {
        SCOPED_TRACE(n);
        HICON icon = static_cast<HICON>(LoadImageW(program, first, IMAGE_ICON, n, n, 0));
        ASSERT_NE(icon, nullptr);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = n;
        info.bmiHeader.biHeight = -n;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* pixels = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        DrawIconEx(dc, 0, 0, icon, n, n, 0, nullptr, DI_NORMAL);
        GdiFlush();
        const auto* rows = static_cast<const std::uint32_t*>(pixels);
        // The first pixel of design pixel d (of 16) at this size.
        const auto at = [n](int d) { return (d * n + 15) / 16; };
        EXPECT_EQ(rows[at(2) * n + at(1)] & 0xFFFFFF, 0xFF0000u); // red square of the grid
        EXPECT_EQ(rows[0] & 0xFFFFFF, 0xC0C0C0u);                 // grey band above it
        EXPECT_EQ(rows[at(1) * n] & 0xFFFFFF, 0x000000u);         // black line
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        DestroyIcon(icon);
    }
    FreeLibrary(program);
}

} // namespace
