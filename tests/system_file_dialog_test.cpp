// SPDX-License-Identifier: MIT
#include "app/CommonDialog.h"
#include "app/SystemFileDialog.h"

#include <gtest/gtest.h>

namespace tessly {
namespace {

// Checks how Qt-style filter entries become the name and pattern pairs of the system's file
// dialog. An entry keeps its whole text as its name, and its patterns come from the last pair of
// parentheses, joined by semicolons without spaces.
TEST(SystemFileDialogTypes, ShowEachWholeEntryWithItsPatternsSeparatedBySemicolons)
{
    struct Case {
        const char* name;
        QString filter;
        FileType type;
    };
    // "Bitmap (Windows) (*.bmp)" shows that the first parentheses must not be taken for the
    // patterns. An entry without any serves as both name and pattern.
    const Case cases[] = {
        {"the window's own open entry",
         QStringLiteral("すべてのファイル (*.*)"),
         {QStringLiteral("すべてのファイル (*.*)"), QStringLiteral("*.*")}},
        {"the save entry",
         QStringLiteral("jpg ファイル (*.jpg)"),
         {QStringLiteral("jpg ファイル (*.jpg)"), QStringLiteral("*.jpg")}},
        {"patterns Qt-style, with spaces",
         QStringLiteral("Pictures (*.png *.gif)"),
         {QStringLiteral("Pictures (*.png *.gif)"), QStringLiteral("*.png;*.gif")}},
        {"patterns with ';' and spaces",
         QStringLiteral("Pictures (*.png; *.gif)"),
         {QStringLiteral("Pictures (*.png; *.gif)"), QStringLiteral("*.png;*.gif")}},
        {"parentheses inside the description",
         QStringLiteral("Bitmap (Windows) (*.bmp)"),
         {QStringLiteral("Bitmap (Windows) (*.bmp)"), QStringLiteral("*.bmp")}},
        {"no parentheses: the entry is its pattern",
         QStringLiteral("*.txt"),
         {QStringLiteral("*.txt"), QStringLiteral("*.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FileType> types = fileTypesFor({c.filter});
        ASSERT_EQ(types.size(), 1u);
        // Compared as UTF-8 text, so a failure prints readable strings.
        EXPECT_EQ(types[0].name.toStdString(), c.type.name.toStdString());
        EXPECT_EQ(types[0].patterns.toStdString(), c.type.patterns.toStdString());
    }
}

TEST(SystemFileDialogTypes, KeepTheOrderOfTheWindowsFilterList)
{
    // The list alternates descriptions and patterns and ends with a bar, which must not yield a
    // fourth, empty entry.
    const QStringList filters = CommonDialog::nameFiltersFor(
        QStringLiteral("すべてのファイル (*.*)|*.*|jpg ファイル (*.jpg)|*.jpg|ビットマップ ファイル (*.bmp)|*.bmp|"));
    const std::vector<FileType> expected = {
        {QStringLiteral("すべてのファイル (*.*)"), QStringLiteral("*.*")},
        {QStringLiteral("jpg ファイル (*.jpg)"), QStringLiteral("*.jpg")},
        {QStringLiteral("ビットマップ ファイル (*.bmp)"), QStringLiteral("*.bmp")},
    };
    // Order matters, because the dialog reports the chosen type by its position.
    EXPECT_EQ(fileTypesFor(filters), expected);
    EXPECT_TRUE(fileTypesFor({}).empty());
}

} // namespace
} // namespace tessly
