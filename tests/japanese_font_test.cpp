// SPDX-License-Identifier: MIT
// The choice of the captions' Japanese face: names read from fonts' naming tables, the order of
// preference, the fallback and its size, under the font set-up the run was started with.

#include "app/JapaneseFont.h"
#include "support/FontSetUp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <ostream>
#include <string>
#include <vector>

namespace tessly {
namespace {

using test::FontSetUp;
using test::fontSetUp;

// ---- Naming tables --------------------------------------------------------------------------------

struct NameRecord {
    // The first four numbers go into the table in this order, 16 bits each. nameTable works out
    // the string's length and place itself, so a case cannot state a wrong one here; the damaged
    // cases patch the finished bytes instead.
    int platform;
    int encoding;
    int language;
    int nameId;
    QString text;
};

// The first three are platform numbers, the last two are language numbers of the Windows platform
// only. The Mac platform counts languages its own way: the Mac case below uses 11 for Japanese.
constexpr int kWindows = 3;
constexpr int kMac = 1;
constexpr int kUnicode = 0;
constexpr int kEnglishUs = 0x0409;
constexpr int kJapanese = 0x0411;

// High byte first, as font files store numbers: 0x0411 becomes the bytes 04 11. Bits above the
// lowest 16 are dropped without notice.
void put16(QByteArray& out, int v)
{
    out.append(static_cast<char>((v >> 8) & 0xff));
    out.append(static_cast<char>(v & 0xff));
}

// A format-0 naming table: Windows and Unicode strings in UTF-16BE, Mac strings in single bytes.
QByteArray nameTable(const std::vector<NameRecord>& records)
{
    // The strings are gathered apart from the records because all records must come before the
    // first string, and each record gives its string's place counted from the start of the string
    // area.
    QByteArray strings;
    QByteArray table;
    put16(table, 0);
    put16(table, static_cast<int>(records.size()));
    // Where the string area starts: 6 bytes of header and 12 for each record, so 66 for the five
    // records of kIpaLike.
    put16(table, static_cast<int>(6 + 12 * records.size()));
    for (const NameRecord& record : records) {
        QByteArray text;
        // The branch decides the length too: "IPAPGothic" takes 10 bytes as a Mac string and 20 as
        // a Windows one.
        if (record.platform == kMac) {
            text = record.text.toLatin1();
        } else {
            for (const QChar c : record.text)
                put16(text, c.unicode());
        }
        put16(table, record.platform);
        put16(table, record.encoding);
        put16(table, record.language);
        put16(table, record.nameId);
        // Length and place count bytes, not characters. The place is the size of the string area
        // before this string joins it, so the append has to come last. In kIpaLike the first
        // string is 10 bytes at 0, the second 20 bytes at 10, the third starts at 30.
        put16(table, static_cast<int>(text.size()));
        put16(table, static_cast<int>(strings.size()));
        strings.append(text);
    }
    return table + strings;
}

// The IPA P Gothic face's names as its font file holds them (with its subfamily and full name beside).
const std::vector<NameRecord> kIpaLike = {
    {kMac, 0, 0, 1, QStringLiteral("IPAPGothic")},
    {kWindows, 1, kEnglishUs, 1, QStringLiteral("IPAPGothic")},
    {kWindows, 1, kEnglishUs, 2, QStringLiteral("Regular")},
    {kWindows, 1, kEnglishUs, 4, QStringLiteral("IPAPGothic Regular")},
    {kWindows, 1, kJapanese, 1, QStringLiteral("IPA Pゴシック")},
};

// The text in `what` becomes part of the test's name, so it must be unique within the suite and
// hold only letters, digits and underscores.
struct NameTableCase {
    std::string what;
    QByteArray table;
    QStringList families;
    bool japanese;
};

// GoogleTest finds this by argument-dependent lookup and shows the case by its name instead of
// dumping the bytes of its table.
void PrintTo(const NameTableCase& c, std::ostream* os) { *os << c.what; }

class NameTableTest : public ::testing::TestWithParam<NameTableCase> { };

// The lists are compared in order, so a case also fixes the sequence in which the names are
// returned.
TEST_P(NameTableTest, ReadsTheFamilyNames)
{
    const NameTableCase& c = GetParam();
    const FontNames names = namesFromNameTable(c.table);
    EXPECT_EQ(names.families, c.families);
    EXPECT_EQ(names.japanese, c.japanese);
}

// The damaged tables start as sound ones from nameTable and then have one thing cut off or
// overwritten, so that a failing case points at a single check in the reader.
std::vector<NameTableCase> nameTableCases()
{
    const QByteArray ipa = nameTable(kIpaLike);
    // "Kept" takes 8 bytes at 0 and "Cut" 6 bytes at 8. With 2 bytes gone the string area ends at
    // 12 while the second record still reaches to 14. That record is dropped whole: it adds no
    // name and does not mark the face Japanese.
    QByteArray runsPastTheEnd = nameTable(
        {{kWindows, 1, kEnglishUs, 1, QStringLiteral("Kept")}, {kWindows, 1, kJapanese, 1, QStringLiteral("Cut")}});
    runsPastTheEnd.chop(2); // the last string loses its last character
    QByteArray claimsMoreRecords = nameTable({{kWindows, 1, kEnglishUs, 1, QStringLiteral("Only")}});
    // Byte 3 is the low byte of the record count, so 1 becomes 200. Only the 8 bytes of "Only"
    // follow the real record, too few for another of 12, and the reader must keep what it has read
    // by then.
    claimsMoreRecords[3] = static_cast<char>(200);
    QByteArray stringsBeyondTable = nameTable({{kWindows, 1, kEnglishUs, 1, QStringLiteral("Far")}});
    // Bytes 4 and 5 hold the start of the string area. It becomes 65535 in a table of 24 bytes, so
    // the one record points at nothing.
    stringsBeyondTable[4] = static_cast<char>(0xff);
    stringsBeyondTable[5] = static_cast<char>(0xff);
    // Name ids 1 and 16 count as families. IPAPGothic stands in both a Mac and a Windows record
    // but is expected once. A Japanese record with another id, such as the full name (4), does not
    // mark the face Japanese. "RecordsCutShort" keeps two whole records and 5 bytes of the third,
    // yet gives no names, because the string area would start at 66, past the cut.
    return {
        {"IpaFaceInEnglishAndJapanese", ipa, {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")}, true},
        {"TypographicFamilyBesideTheFamily",
         nameTable({{kWindows, 1, kEnglishUs, 1, QStringLiteral("Example Gothic Medium")},
                    {kWindows, 1, kEnglishUs, 16, QStringLiteral("Example Gothic")}}),
         {QStringLiteral("Example Gothic Medium"), QStringLiteral("Example Gothic")},
         false},
        {"UnicodePlatform",
         nameTable({{kUnicode, 3, 0, 1, QStringLiteral("Uni Gothic")}}),
         {QStringLiteral("Uni Gothic")},
         false},
        // A Mac name in Shift-JIS is not decoded, but still tells that the face is Japanese.
        {"MacJapaneseNameMarksTheFaceJapanese",
         nameTable({{kMac, 0, 0, 1, QStringLiteral("Roman Name")}, {kMac, 1, 11, 1, QStringLiteral("xx")}}),
         {QStringLiteral("Roman Name")},
         true},
        {"OnlyNonFamilyNames",
         nameTable({{kWindows, 1, kJapanese, 4, QStringLiteral("Full")},
                    {kWindows, 1, kEnglishUs, 2, QStringLiteral("Bold")}}),
         {},
         false},
        {"EmptyTable", QByteArray(), {}, false},
        {"HeaderCutShort", ipa.left(5), {}, false},
        {"RecordsCutShort", ipa.left(6 + 12 * 2 + 5), {}, false},
        {"StringRunningPastTheEnd", runsPastTheEnd, {QStringLiteral("Kept")}, false},
        {"MoreRecordsClaimedThanThere", claimsMoreRecords, {QStringLiteral("Only")}, false},
        {"StringsBeyondTheTable", stringsBeyondTable, {}, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Tables, NameTableTest, ::testing::ValuesIn(nameTableCases()),
                         [](const auto& test) { return test.param.what; });

// ---- The naming table read out of a font file -------------------------------------------------------

void put32(QByteArray& out, qint64 v)
{
    // High half first, to match put16. The 64-bit parameter takes Qt's sizes without a cast; only
    // the lowest 32 bits are written.
    put16(out, static_cast<int>((v >> 16) & 0xffff));
    put16(out, static_cast<int>(v & 0xffff));
}

// A font's table directory at `at` in its file: a 'head' of 4 bytes and then `name`, each with its place.
QByteArray fontDirectory(qint64 at, const QByteArray& name, QByteArray& tables)
{
    // The caller must put `tables` directly behind the returned directory, because the places
    // written here assume it.
    QByteArray directory;
    put32(directory, 0x00010000);
    // Two tables follow. The three zeros after the count fill the header's search hints, which
    // brings it to 12 bytes.
    put16(directory, 2);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    // Places count from the start of the file, not of the directory, which is why `at` is needed.
    // The 12-byte header and two 16-byte entries put the first table at 44 when `at` is 0.
    const qint64 tablesAt = at + 12 + 2 * 16;
    directory += "head";
    put32(directory, 0);
    // `tables.size()` is read before the table is appended, so it is that table's own offset.
    // Starting from an empty `tables` and `at` 0, 'head' lands at 44 and 'name' at 48.
    put32(directory, tablesAt + tables.size());
    put32(directory, 4);
    // These filler bytes keep 'name' from being the first table, so a reader that takes the first
    // entry without looking at its tag fails.
    tables += QByteArray(4, '\1');
    directory += "name";
    put32(directory, 0);
    put32(directory, tablesAt + tables.size());
    put32(directory, name.size());
    tables += name;
    return directory;
}

QByteArray singleFont(const QByteArray& name)
{
    QByteArray tables;
    // fontDirectory fills `tables` as a side effect, so it has to run before the two are joined.
    const QByteArray directory = fontDirectory(0, name, tables);
    return directory + tables;
}

// A collection of two fonts, each directory followed by its own tables.
QByteArray collection(const QByteArray& first, const QByteArray& second)
{
    // The tag, version and font count take 12 bytes, then each of the two fonts has a 4-byte
    // offset: 20 in all.
    const qint64 headerBytes = 12 + 2 * 4;
    QByteArray firstTables;
    const QByteArray firstPart = fontDirectory(headerBytes, first, firstTables) + firstTables;
    QByteArray secondTables;
    // The second directory starts behind the first font's directory and tables: 20, plus 44 and 4,
    // plus the size of the first naming table. The same sum is written into the header below, and
    // the two must agree.
    const QByteArray secondPart = fontDirectory(headerBytes + firstPart.size(), second, secondTables) + secondTables;
    QByteArray file = "ttcf";
    put32(file, 0x00010000);
    put32(file, 2);
    put32(file, headerBytes);
    put32(file, headerBytes + firstPart.size());
    return file + firstPart + secondPart;
}

// The low 16 bits of `index` pick the font in the file and the upper half an instance of a
// variable font. An empty `table` means that nothing may be returned.
struct FontFileCase {
    std::string what;
    QByteArray file;
    int index;
    QByteArray table;
};

void PrintTo(const FontFileCase& c, std::ostream* os) { *os << c.what; }

class FontFileTest : public ::testing::TestWithParam<FontFileCase> { };

TEST_P(FontFileTest, ReadsTheNameTableOfTheRightFont)
{
    const FontFileCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("font")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.file);
    // Closing writes out the buffered bytes; the function under test opens the file again by its
    // name.
    file.close();
    EXPECT_EQ(nameTableOfFontFile(file.fileName(), c.index), c.table);
}

std::vector<FontFileCase> fontFileCases()
{
    const QByteArray ipa = nameTable(kIpaLike);
    const QByteArray other = nameTable({{kWindows, 1, kEnglishUs, 1, QStringLiteral("Other Gothic")}});
    const QByteArray both = collection(ipa, other);
    QByteArray claimsHuge = singleFont(ipa);
    // The offset skips the header (12), the entry of 'head' (16) and the tag, checksum and place
    // of 'name' (12). This is the length's highest byte, so the table claims at least 0x7f000000
    // bytes.
    claimsHuge[12 + 16 + 12] = static_cast<char>(0x7f); // the name table's length
    // Index 0x10000 | 1 must find the same font as plain 1. The naming table is last in the file,
    // so chopping 3 bytes shortens it alone. The cut at 33 leaves the entry of 'head' whole and 5
    // bytes of the one for 'name'.
    return {
        {"SingleFont", singleFont(ipa), 0, ipa},
        {"FirstOfACollection", both, 0, ipa},
        {"SecondOfACollection", both, 1, other},
        {"InstanceOfAVariableFontInTheUpperHalf", both, 0x10000 | 1, other},
        {"PastTheCollection", both, 2, {}},
        {"SingleFontAskedForAnother", singleFont(ipa), 1, {}},
        {"TableCutShort", singleFont(ipa).chopped(3), 0, {}},
        {"DirectoryCutShort", singleFont(ipa).left(12 + 16 + 5), 0, {}},
        {"LengthPastAnyNameTable", claimsHuge, 0, {}},
        {"EmptyFile", {}, 0, {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, FontFileTest, ::testing::ValuesIn(fontFileCases()),
                         [](const auto& test) { return test.param.what; });

// A file that cannot be opened gives the same empty result as a damaged one.
TEST(FontFile, MissingFileGivesNoTable)
{
    EXPECT_TRUE(nameTableOfFontFile(QStringLiteral("/nonexistent/font.ttf"), 0).isEmpty());
}

// ---- The choice among installed families ------------------------------------------------------------

InstalledFamily family(const QString& listed, QStringList otherNames = {}, bool japanese = false)
{
    // The listed name goes in front of the others, so a family can be matched by its names alone
    // even when it is given no others.
    otherNames.prepend(listed);
    return {listed, {otherNames, japanese}};
}

// `chosen` is the name the family is listed under, which need not be the name that matched the
// preference.
struct ChoiceCase {
    std::string what;
    std::vector<InstalledFamily> installed;
    QString chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

class FamilyChoiceTest : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(FamilyChoiceTest, PicksTheListedNameOfTheRightFamily)
{
    EXPECT_EQ(chooseJapaneseFamily(GetParam().installed), GetParam().chosen);
}

// These names are also compared with the real fonts' names further down, so they must be spelled
// exactly as the fonts spell them.
const QString kIpaJa = QStringLiteral("IPA Pゴシック");
const QString kNotoJp = QStringLiteral("Noto Sans CJK JP");

// Preference by name goes before the Japanese mark: "ipapgothic" wins without the mark over a
// marked Noto Sans CJK JP. The mark counts only when no preferred name is found, and the order of
// the list only when no family is marked.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyChoiceTest,
    ::testing::Values(
        // In a Japanese locale the preferred face is listed under its Japanese name.
        ChoiceCase{"PreferredFaceListedUnderItsJapaneseName",
                   {family(QStringLiteral("IPAゴシック"), {QStringLiteral("IPAGothic")}, true),
                    family(kIpaJa, {QStringLiteral("IPAPGothic")}, true), family(kNotoJp, {}, true)},
                   kIpaJa},
        ChoiceCase{"OrderOfPreferenceNotOfTheList",
                   {family(QStringLiteral("VL Pゴシック"), {QStringLiteral("VL PGothic")}, true),
                    family(kIpaJa, {QStringLiteral("IPAPGothic")}, true)},
                   kIpaJa},
        ChoiceCase{"WindowsFaceFirst",
                   {family(kIpaJa, {QStringLiteral("IPAPGothic")}, true),
                    family(QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("MS PGothic")}, true)},
                   QStringLiteral("ＭＳ Ｐゴシック")},
        ChoiceCase{"NamesMatchWhateverTheirCase",
                   {family(kNotoJp, {}, true), family(QStringLiteral("ipapgothic"))},
                   QStringLiteral("ipapgothic")},
        // Qt lists the Chinese and Korean members of a CJK family as covering Japanese too.
        ChoiceCase{"NoPreferredFaceTakesOneMadeForJapanese",
                   {family(QStringLiteral("Noto Sans CJK HK")), family(QStringLiteral("Noto Sans CJK KR")),
                    family(kNotoJp, {}, true)},
                   kNotoJp},
        ChoiceCase{"NothingMadeForJapaneseTakesTheFirst",
                   {family(QStringLiteral("Noto Sans CJK SC")), family(QStringLiteral("Noto Sans CJK TC"))},
                   QStringLiteral("Noto Sans CJK SC")},
        ChoiceCase{"NoFamilyAtAll", {}, QString()}),
    [](const auto& test) { return test.param.what; });

// ---- Under the run's locale and font set-up ----------------------------------------------------------------------

// A run asked for a locale that is not generated would quietly run in the C locale instead.
TEST(TestLocale, IsTheOneTheRunAskedFor)
{
#if defined(Q_OS_WIN)
    // Windows' C runtime takes its locale from the system, never from LC_ALL, and names it otherwise.
    GTEST_SKIP() << "locales are named by the system on Windows";
#endif
    const QByteArray wanted = qgetenv("LC_ALL");
    // An unset variable and an empty one are treated alike.
    if (wanted.isEmpty())
        GTEST_SKIP() << "the run names no locale";
    // A null second argument asks for the current locale without changing it. A process that could
    // not take the wanted locale still answers "C" here, and the comparison fails.
    const char* actual = std::setlocale(LC_ALL, nullptr);
    // This has to stop the test, since a std::string must not be built from a null pointer.
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(std::string(actual), wanted.toStdString()) << "is the locale generated (scripts/setup.sh)?";
}

// Ascent plus descent, without the leading between lines.
int lineHeight(const QFont& font) { return QFontMetrics(font).height(); }

// The font is taken by value, so the caller's font keeps its size while its neighbour is measured.
QFont atPointSize(QFont font, int size)
{
    font.setPointSize(size);
    return font;
}

// The size is the given one when its line fits, else the largest smaller one whose line fits.
TEST(JapaneseFontSize, LargestSizeWhoseLineFits)
{
    // The limits run from tight to roomy, so that under different fonts some force a smaller size
    // and 40 does not.
    for (const int limit : {kCaptionLineHeight, 16, 14, 12, 40}) {
        SCOPED_TRACE(testing::Message() << "line of at most " << limit << " pixels");
        const QFont font = japaneseGothicFont(12, limit);
        EXPECT_LE(lineHeight(font), limit);
        EXPECT_LE(font.pointSize(), 12);
        // A shrunk font must not have shrunk too far. If 10 points are returned for a limit of 14,
        // the line at 11 points has to be taller than 14. At 12 there is nothing to check, as no
        // larger size was asked for.
        if (font.pointSize() < 12) {
            EXPECT_GT(lineHeight(atPointSize(font, font.pointSize() + 1)), limit);
        }
    }
    EXPECT_EQ(japaneseGothicFont(12, 40).pointSize(), 12);
    // Nothing fits in one pixel: the smallest size stands rather than none.
    EXPECT_EQ(japaneseGothicFont(12, 1).pointSize(), 1);
}

TEST(JapaneseFontSystem, TheIpaFaceIsKnownByBothItsNamesAndTakenAtTwelvePoints)
{
    // This test and the two after it each need a different font set-up, so at most one of them
    // runs and the others are skipped.
    if (fontSetUp() != FontSetUp::System)
        GTEST_SKIP() << "runs with the machine's own fonts";
    ASSERT_TRUE(japaneseFontInstalled());
    const std::vector<InstalledFamily> installed = installedJapaneseFamilies();
    // The search goes through all of a family's names, because the listed one may be the English
    // or the Japanese name, depending on the locale.
    const auto ipa = std::find_if(installed.begin(), installed.end(), [](const InstalledFamily& f) {
        return f.names.families.contains(QStringLiteral("IPAPGothic"));
    });
    // The iterator is dereferenced from here on, so a missing font must end the test.
    ASSERT_NE(ipa, installed.end()) << "the set-up installs fonts-ipafont-gothic";
    EXPECT_TRUE(ipa->names.families.contains(kIpaJa));
    EXPECT_TRUE(ipa->names.japanese);
    EXPECT_TRUE(ipa->languageKnown) << "the font catalogue tells its Japanese name without the font's own table";

    // Whichever name the locale lists it under, that is the face the captions get.
    const QFont font = japaneseGothicFont(12);
    EXPECT_EQ(font.family(), ipa->listed);
    // QFont::family() only repeats the name asked for. QFontInfo tells which face was really
    // matched, and so catches a silent substitute.
    EXPECT_EQ(QFontInfo(font).family(), ipa->listed);
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_LE(lineHeight(font), kCaptionLineHeight);
}

TEST(JapaneseFontFallback, AFamilyMadeForJapaneseAtASizeWhoseLineFits)
{
    if (fontSetUp() != FontSetUp::Fallback)
        GTEST_SKIP() << "runs with the fallback font folder only";
    const std::vector<InstalledFamily> installed = installedJapaneseFamilies();
    ASSERT_FALSE(installed.empty());
    // A preferred face under any of its names, in any case, would be chosen by preference, and the
    // test would no longer reach the fallback.
    for (const InstalledFamily& f : installed)
        for (const QString& preferred : japaneseGothicFamilies())
            ASSERT_FALSE(f.names.families.contains(preferred, Qt::CaseInsensitive))
                << "the fallback folder holds the preferred face " << preferred.toStdString();

    // The folder holds Noto Sans CJK, whose Chinese and Korean members Qt lists before the Japanese one.
    const QFont font = japaneseGothicFont(12);
    EXPECT_EQ(QFontInfo(font).family(), kNotoJp);
    // If 12 points fitted, the step down to a smaller size would go untested here. The two checks
    // after it pin the result as the largest size that fits.
    EXPECT_LT(font.pointSize(), 12) << "its 12-point line is taller than the labels";
    EXPECT_LE(lineHeight(font), kCaptionLineHeight);
    EXPECT_GT(lineHeight(atPointSize(font, font.pointSize() + 1)), kCaptionLineHeight);
    // The family name does not settle the weight, so the matched face is checked to be the regular
    // one.
    EXPECT_EQ(QFontInfo(font).weight(), QFont::Normal);
}

TEST(JapaneseFontNone, StillAFontWhoseLineFits)
{
    if (fontSetUp() != FontSetUp::NoJapanese)
        GTEST_SKIP() << "runs with a font folder holding no Japanese family";
    // Both ways of asking must agree that there is no Japanese family.
    EXPECT_FALSE(japaneseFontInstalled());
    EXPECT_TRUE(installedJapaneseFamilies().empty());
    // No family name is expected, only a usable font: at least one point in size, with a line that
    // fits the labels.
    const QFont font = japaneseGothicFont(12);
    EXPECT_GE(font.pointSize(), 1);
    EXPECT_LE(lineHeight(font), kCaptionLineHeight);
}

} // namespace
} // namespace tessly
