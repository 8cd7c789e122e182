// SPDX-License-Identifier: MIT
// Reads the version records of the files named on the command line (the packed tessly.exe and the
// installer), as Explorer's properties page does, and compares them with the version that CMake made for
// this build: a version text written by hand anywhere, or a step that lost one, shows up here. Built for
// Windows only; scripts/windows/verify.sh runs it once the packages are made.

#include "support/VersionRecordWindows.h"

#include <gtest/gtest.h>

#include <windows.h>
// CommandLineToArgvW; windows.h leaves it out in the lean build.
#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring>& files()
{
    static std::vector<std::wstring> named;
    return named;
}

std::string narrow(const std::wstring& wide)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

class VersionRecordTest : public ::testing::TestWithParam<std::wstring> {
protected:
    tessly::test::VersionRecord record{GetParam()};
};

TEST_P(VersionRecordTest, NumbersAreTheProjectVersion)
{
    ASSERT_TRUE(record.found()) << narrow(GetParam()) << " carries no version record";
    const VS_FIXEDFILEINFO* fixed = record.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD high = MAKELONG(TESSLY_VERSION_MINOR, TESSLY_VERSION_MAJOR);
    const DWORD low = MAKELONG(TESSLY_VERSION_TWEAK, TESSLY_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
}

TEST_P(VersionRecordTest, TextsAreTheRelease)
{
    ASSERT_TRUE(record.found()) << narrow(GetParam()) << " carries no version record";
    WORD language = 0;
    WORD codePage = 0;
    ASSERT_TRUE(record.firstTranslation(language, codePage));
    EXPECT_EQ(language, 0x0411); // Japanese
    EXPECT_EQ(record.text(L"ProductName"), TESSLY_PRODUCT_NAME);
    EXPECT_EQ(record.text(L"ProductVersion"), TESSLY_RELEASE);
    EXPECT_EQ(record.text(L"FileVersion"), TESSLY_RELEASE);
}

INSTANTIATE_TEST_SUITE_P(Packages, VersionRecordTest, ::testing::ValuesIn(files()), [](const auto& test) {
    // The file's own name, in the letters and digits a test name may hold.
    const std::wstring& path = test.param;
    std::string name = narrow(path.substr(path.find_last_of(L"\\/") + 1));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

} // namespace

int main(int argc, char** argv)
{
    // The files come before GoogleTest sees its arguments: the test cases are made from them.
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i)
        if (std::wstring(arguments[i]).rfind(L"--", 0) != 0)
            files().push_back(arguments[i]);
    LocalFree(arguments);
    if (files().empty()) {
        std::fprintf(stderr, "usage: %s FILE... (the program files whose version records to check)\n", argv[0]);
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
