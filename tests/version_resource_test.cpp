// SPDX-License-Identifier: MIT
// Reads the version record and the icon that windres compiled into tessly.exe, as Explorer's
// properties page and the taskbar do. Built for Windows only; tessly.exe lies beside this program.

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
    void SetUp() override
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(programPath().c_str(), &ignored);
        ASSERT_GT(size, 0u) << "tessly.exe carries no version record (error " << GetLastError() << ")";
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(programPath().c_str(), 0, size, data.data()));
    }

    std::string text(const wchar_t* block, const wchar_t* name)
    {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data.data(), key.c_str(), &value, &length) || value == nullptr)
            return "<missing>";
        return QString::fromWCharArray(static_cast<const wchar_t*>(value)).left(int(length)).toStdString();
    }

    std::vector<unsigned char> data;
};

TEST_F(VersionResourceTest, NumbersAreZeroThreeZeroZeroForAnApplication)
{
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(3, 0));
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(3, 0));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u); // no debug, pre-release or patched flags
}

TEST_F(VersionResourceTest, TextsAreJapaneseUnicode)
{
    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, sizeof(Translation));
    const auto* translation = static_cast<const Translation*>(value);
    EXPECT_EQ(translation->language, 0x0411); // Japanese
    EXPECT_EQ(translation->codePage, 1200);   // UTF-16

    EXPECT_EQ(text(L"041104B0", L"ProductName"), "Tessly ver0.30");
    EXPECT_EQ(text(L"041104B0", L"Comments"), "Tessly ver0.30");
    EXPECT_EQ(text(L"041104B0", L"InternalName"), "Tessly");
    EXPECT_EQ(text(L"041104B0", L"FileVersion"), "0.03");
    EXPECT_EQ(text(L"041104B0", L"ProductVersion"), "0.03");
    EXPECT_EQ(text(L"041104B0", L"OriginalFilename"), "tessly.exe");
}

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
    reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : std::wstring(name));
    return TRUE;
}

TEST(ProgramIcon, TheFirstIconGroupHoldsTheSixteenPixelMosaic)
{
    HMODULE program
        = LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << GetLastError();
    std::vector<std::wstring> groups;
    EnumResourceNamesW(program, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, collectName, LONG_PTR(&groups));
    ASSERT_FALSE(groups.empty()) << "tessly.exe carries no icon";

    // The group Explorer shows is the first; its directory lists one 16 x 16 picture of 24 bits.
    const wchar_t* first
        = groups.front()[0] == L'#' ? MAKEINTRESOURCEW(std::stoi(groups.front().substr(1))) : groups.front().c_str();
    HRSRC found = FindResourceW(program, first, MAKEINTRESOURCEW(14));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(program, found)));
    ASSERT_NE(bytes, nullptr);
    ASSERT_GE(SizeofResource(program, found), 6u + 14u);
    auto word = [bytes](int at) { return std::uint16_t(bytes[at] | (bytes[at + 1] << 8)); };
    EXPECT_EQ(word(2), 1);      // icons
    ASSERT_EQ(word(4), 1);      // one picture
    EXPECT_EQ(bytes[6], 16);    // width
    EXPECT_EQ(bytes[7], 16);    // height
    EXPECT_EQ(word(6 + 6), 24); // bits per pixel

    // Loaded as the system loads it, the grid's top-left square is red.
    HICON icon = static_cast<HICON>(LoadImageW(program, first, IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = -16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
    GdiFlush();
    const auto* rows = static_cast<const std::uint32_t*>(pixels);
    EXPECT_EQ(rows[2 * 16 + 1] & 0xFFFFFF, 0xFF0000u); // red square of the grid
    EXPECT_EQ(rows[0] & 0xFFFFFF, 0xC0C0C0u);          // grey band above it
    EXPECT_EQ(rows[1 * 16] & 0xFFFFFF, 0x000000u);     // black line
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DestroyIcon(icon);
    FreeLibrary(program);
}

} // namespace
