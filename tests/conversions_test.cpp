// SPDX-License-Identifier: MIT
#include "processing/Conversions.h"
#include "processing/GridInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

namespace tessly {
namespace {

using namespace Qt::StringLiterals;

// Texts built from runs of zeros, too long to write out in a table.
QString withZeros(const char* before, int zeros, const char* after)
{
    // withZeros("1", 400, "e-395") is a 1 with 400 zeros and then the exponent, which comes to
    // 1e5. Both ends are read as Latin-1, so full-width characters cannot be passed here.
    return QString::fromLatin1(before) + QString(zeros, u'0') + QString::fromLatin1(after);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The text is a QString and not a literal pointer, because some rows build theirs at run time with
// withZeros.
struct LenientCase {
    QString text;
    double expected;
};

// Cut after 24 characters, since the rows made by withZeros run to more than 400.
void PrintTo(const LenientCase& c, std::ostream* os)
{
    *os << '"' << c.text.left(24).toStdString() << (c.text.size() > 24 ? "..." : "") << '"';
}

class LenientNumberTest : public ::testing::TestWithParam<LenientCase> { };

TEST_P(LenientNumberTest, ReadsTheLongestLeadingNumber)
{
    const LenientCase& c = GetParam();
    const double value = lenientNumber(c.text);
    // Compared exactly, not within a tolerance: the text has to give the very double the compiler
    // makes of the literal, so "2E-1x" must equal 0.2 to the last bit.
    EXPECT_EQ(value, c.expected);
    // 0 and -0 compare equal; an underflow keeps its sign.
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
}

// The long rows fail in a reader that works out the digits first and applies the exponent later,
// because 1e400 alone is already infinite. In "0.", 400 zeros and "1e405", the 1 stands at 1e-401,
// so the value is 1e4; with "5e400%" it is 5e-401 · 1e400, or 0.5. An exponent without digits, as
// in "5e+", is left out and the 5 still counts.
INSTANTIATE_TEST_SUITE_P(
    Texts, LenientNumberTest,
    ::testing::Values(
        LenientCase{u"25%"_s, 25}, LenientCase{u"3.7"_s, 3.7}, LenientCase{u""_s, 0}, LenientCase{u"100%"_s, 100},
        LenientCase{u"75"_s, 75}, LenientCase{u"abc"_s, 0}, LenientCase{u"%25"_s, 0}, LenientCase{u"51abc"_s, 51},
        LenientCase{u"-2"_s, -2}, LenientCase{u"+7"_s, 7}, LenientCase{u"  12"_s, 12}, LenientCase{u".5"_s, 0.5},
        LenientCase{u"5."_s, 5}, LenientCase{u"1.2.3"_s, 1.2}, LenientCase{u"-"_s, 0}, LenientCase{u"."_s, 0},
        LenientCase{u"-.5"_s, -0.5}, LenientCase{u"5e2"_s, 500}, LenientCase{u"5e"_s, 5}, LenientCase{u"5e+"_s, 5},
        LenientCase{u"2E-1x"_s, 0.2}, LenientCase{u"e5"_s, 0},
        // Words that other readers take for numbers are not decimal numbers here.
        LenientCase{u"inf"_s, 0}, LenientCase{u"nan"_s, 0}, LenientCase{u"0x10"_s, 0},
        // The full stop is the decimal point whatever the locale.
        LenientCase{u"3,7"_s, 3}, LenientCase{u"50.5"_s, 50.5},
        // One sign at most.
        LenientCase{u"+-5"_s, 0}, LenientCase{u"-+5"_s, 0}, LenientCase{u"--5"_s, 0}, LenientCase{u"++5"_s, 0},
        LenientCase{u"+ 5"_s, 0},
        // Beyond double: an overflow is an infinity, an underflow a zero of the same sign.
        LenientCase{u"1e400"_s, kInfinity}, LenientCase{u"-1e400"_s, -kInfinity}, LenientCase{u"1e-400"_s, 0},
        LenientCase{u"-1e-400"_s, -0.0}, LenientCase{u"1e99999999999999999999"_s, kInfinity},
        LenientCase{u"1e-99999999999999999999"_s, 0}, LenientCase{u"0e99999999999999999999"_s, 0},
        // Long runs of digits count in full, together with the exponent.
        LenientCase{withZeros("1", 400, ""), kInfinity}, LenientCase{withZeros("1", 400, "e-5"), kInfinity},
        LenientCase{withZeros("-1", 400, "e-5"), -kInfinity}, LenientCase{withZeros("0.", 400, "1e5"), 0},
        LenientCase{withZeros("-0.", 400, "1e5"), -0.0}, LenientCase{withZeros("1", 400, "e-395"), 1e5},
        LenientCase{withZeros("0.", 400, "1e405"), 1e4}, LenientCase{withZeros("0.", 400, "5e400%"), 0.5},
        LenientCase{withZeros("1", 400, "e-399x"), 10}, LenientCase{withZeros("", 400, "7"), 7},
        // What a Japanese input method types: full-width digits, signs, full stop, comma and blank.
        LenientCase{u"５０"_s, 50}, LenientCase{u"７５％"_s, 75}, LenientCase{u"１２．５"_s, 12.5},
        LenientCase{u"＋７"_s, 7}, LenientCase{u"－２"_s, -2}, LenientCase{u"\u3000１２"_s, 12},
        LenientCase{u"３，７"_s, 3}, LenientCase{u"５1"_s, 51}, LenientCase{u"１e2"_s, 100},
        LenientCase{u"＋－５"_s, 0},
        // Only those: a full-width exponent letter, a circled digit or another script's digit is no number.
        LenientCase{u"５ｅ２"_s, 5}, LenientCase{u"⑤"_s, 0}, LenientCase{u"\u0665"_s, 0},
        LenientCase{u"\u2212"
                    "2"_s,
                    0}));

// Every character that the readers fold into an ASCII form, each in a text whose value shows the fold, and the
// neighbours of the full-width digits, which stay what they are.
struct FoldCase {
    // The tested text is before, character and after joined together. An empty strict value means
    // that strictNumber must refuse the text, while lenientNumber still returns what it read up to
    // that point.
    char16_t character;
    const char16_t* before;
    const char16_t* after;
    double lenient;
    std::optional<double> strict; // in a Japanese locale
};

// Printed as a code point, because the full-width blank would be invisible in a message and the
// full-width signs are easily taken for their ASCII forms.
void PrintTo(const FoldCase& c, std::ostream* os) { *os << "U+" << std::hex << int(c.character); }

class FullWidthFoldTest : public ::testing::TestWithParam<FoldCase> { };

TEST_P(FullWidthFoldTest, ReadsAsItsAsciiForm)
{
    const FoldCase& c = GetParam();
    const QString text = QString::fromUtf16(c.before) + QChar(c.character) + QString::fromUtf16(c.after);
    // Both readers get the same text, which shows where they part: with the full-width comma in
    // "1，000" the lenient one stops and gives 1, and the strict one takes a thousands separator
    // and gives 1000.
    EXPECT_EQ(lenientNumber(text), c.lenient);
    EXPECT_EQ(strictNumber(text, QLocale(QLocale::Japanese, QLocale::Japan)), c.strict);
}

// Each digit follows a 1, so a character that is not folded gives 1 instead of 10 to 19. Even the
// full-width zero is noticed that way; alone it would read as 0 whether folded or not. The last
// two rows catch a digit range that is one too wide at either end.
INSTANTIATE_TEST_SUITE_P(Characters, FullWidthFoldTest,
                         ::testing::Values(FoldCase{u'０', u"1", u"", 10, 10}, FoldCase{u'１', u"1", u"", 11, 11},
                                           FoldCase{u'２', u"1", u"", 12, 12}, FoldCase{u'３', u"1", u"", 13, 13},
                                           FoldCase{u'４', u"1", u"", 14, 14}, FoldCase{u'５', u"1", u"", 15, 15},
                                           FoldCase{u'６', u"1", u"", 16, 16}, FoldCase{u'７', u"1", u"", 17, 17},
                                           FoldCase{u'８', u"1", u"", 18, 18}, FoldCase{u'９', u"1", u"", 19, 19},
                                           FoldCase{u'．', u"1", u"5", 1.5, 1.5},
                                           FoldCase{u'，', u"1", u"000", 1, 1000}, FoldCase{u'＋', u"", u"5", 5, 5},
                                           FoldCase{u'－', u"", u"5", -5, -5}, FoldCase{u'\u3000', u"", u"5", 5, 5},
                                           // Just outside the digits: the full-width solidus and colon.
                                           FoldCase{u'\uFF0F', u"1", u"", 1, std::nullopt},
                                           FoldCase{u'\uFF1A', u"1", u"", 1, std::nullopt}));

// The limit is compared with the number as read, not with a rounded count: 50.5 warns, although
// rounding halves to even would make it 50. Of the long texts, the one with e-399 is 10 and stays
// quiet, e-395 gives 100000 and warns, and e-5 overflows to infinity, which warns as well.
TEST(DivisionLimit, FollowsTheLenientNumber)
{
    const std::pair<QString, bool> cases[] = {
        {u"50"_s, false},
        {u"51"_s, true},
        {u"５０"_s, false},
        {u"５１"_s, true},
        {u"５０．５"_s, true},
        // A long way of writing a small count is no reason to warn, and a long way of writing a large one is.
        {withZeros("0.", 400, "1e5"), false},
        {withZeros("1", 400, "e-399"), false},
        {withZeros("1", 400, "e-395"), true},
        {withZeros("1", 400, "e-5"), true},
    };
    for (const auto& [text, warns] : cases) {
        SCOPED_TRACE(text.left(24).toStdString());
        EXPECT_EQ(exceedsDivisionLimit(text), warns);
    }
}

// An empty expected value stands for a refusal, which keeps it apart from a text that reads as 0.
// The locale is held as two enums and built where it is needed.
struct StrictCase {
    const char16_t* text;
    QLocale::Language language;
    QLocale::Territory territory;
    std::optional<double> expected;
};

void PrintTo(const StrictCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf16(c.text).toStdString() << "\" in "
        << QLocale(c.language, c.territory).name().toStdString();
}

class StrictNumberTest : public ::testing::TestWithParam<StrictCase> { };

// Blanks around the number are allowed, but anything else left over refuses the whole text: "12px"
// gives no value here, where lenientNumber would read 12.
TEST_P(StrictNumberTest, ReadsTheWholeTextUnderTheLocale)
{
    const StrictCase& c = GetParam();
    const std::optional<double> value = strictNumber(QString::fromUtf16(c.text), QLocale(c.language, c.territory));
    EXPECT_EQ(value, c.expected);
}

// Short names for the table below, where nearly every row needs a language and a territory.
constexpr auto Japanese = QLocale::Japanese;
constexpr auto Japan = QLocale::Japan;
constexpr auto German = QLocale::German;
constexpr auto Germany = QLocale::Germany;

// The same mark changes its meaning with the locale: "1.000" is a thousand in German, and "1,000"
// is a thousand in Japanese. An overflow such as "1e400" is refused here, whereas lenientNumber
// returns infinity for it.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrictNumberTest,
    ::testing::Values(
        StrictCase{u"12", Japanese, Japan, 12.0}, StrictCase{u" 12 ", Japanese, Japan, 12.0},
        StrictCase{u"-3.5", Japanese, Japan, -3.5}, StrictCase{u"1,000", Japanese, Japan, 1000.0},
        StrictCase{u"", Japanese, Japan, std::nullopt}, StrictCase{u"  ", Japanese, Japan, std::nullopt},
        StrictCase{u"12px", Japanese, Japan, std::nullopt}, StrictCase{u"25%", Japanese, Japan, std::nullopt},
        StrictCase{u"abc", Japanese, Japan, std::nullopt}, StrictCase{u"1e400", Japanese, Japan, std::nullopt},
        StrictCase{u"inf", Japanese, Japan, std::nullopt}, StrictCase{u"nan", Japanese, Japan, std::nullopt},
        // A German user writes the comma as the decimal point and the full stop between thousands.
        StrictCase{u"3,7", German, Germany, 3.7}, StrictCase{u"1.000", German, Germany, 1000.0},
        StrictCase{u"1.000,5", German, Germany, 1000.5},
        // Full-width forms read as their ASCII forms, then under the locale as ever.
        StrictCase{u"１２", Japanese, Japan, 12.0}, StrictCase{u"－３．５", Japanese, Japan, -3.5},
        StrictCase{u"＋７", Japanese, Japan, 7.0}, StrictCase{u"１，０００", Japanese, Japan, 1000.0},
        StrictCase{u"\u3000１２\u3000", Japanese, Japan, 12.0}, StrictCase{u"１2", Japanese, Japan, 12.0},
        StrictCase{u"３，７", German, Germany, 3.7}, StrictCase{u"１．０００", German, Germany, 1000.0},
        StrictCase{u"\u3000", Japanese, Japan, std::nullopt}, StrictCase{u"５０％", Japanese, Japan, std::nullopt},
        StrictCase{u"１２ｐｘ", Japanese, Japan, std::nullopt}, StrictCase{u"＋－５", Japanese, Japan, std::nullopt},
        StrictCase{u"５ｅ２", Japanese, Japan, std::nullopt}, StrictCase{u"⑤", Japanese, Japan, std::nullopt}));

// One value with its result in both widths; an empty result means that it does not fit that width.
struct RoundingCase {
    double value;
    std::optional<std::int16_t> expected16;
    std::optional<std::int32_t> expected32;
};

void PrintTo(const RoundingCase& c, std::ostream* os) { *os << c.value; }

class RoundingTest : public ::testing::TestWithParam<RoundingCase> { };

// The value is rounded first and checked against the range afterwards. Checking first would refuse
// 32767.4 and -32768.5, which both round to a 16-bit number.
TEST_P(RoundingTest, RoundsHalvesToEvenAndFailsOutOfRange)
{
    const RoundingCase& c = GetParam();
    EXPECT_EQ(toInt16(c.value), c.expected16);
    EXPECT_EQ(toInt32(c.value), c.expected32);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundingTest,
    ::testing::Values(RoundingCase{12.5, 12, 12}, RoundingCase{13.5, 14, 14}, RoundingCase{0.5, 0, 0},
                      RoundingCase{1.5, 2, 2}, RoundingCase{2.5, 2, 2}, RoundingCase{-2.5, -2, -2},
                      RoundingCase{-0.5, 0, 0}, RoundingCase{27.03, 27, 27}, RoundingCase{2.004, 2, 2},
                      RoundingCase{32767.0, 32767, 32767}, RoundingCase{32767.4, 32767, 32767},
                      RoundingCase{32767.5, std::nullopt, 32768}, RoundingCase{-32768.5, -32768, -32768},
                      RoundingCase{-32769.0, std::nullopt, -32769},
                      RoundingCase{2147483647.4, std::nullopt, 2147483647},
                      RoundingCase{2147483647.5, std::nullopt, std::nullopt},
                      RoundingCase{-2147483648.5, std::nullopt, std::numeric_limits<std::int32_t>::min()},
                      RoundingCase{std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
                      RoundingCase{std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt}));

// The value is a float, so the expected text is the shortest for single precision: 0.1f must give
// "0.1", not the longer digits it shows as a double.
struct TextCase {
    float value;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.value << " as \"" << c.expected << '"'; }

class NumberToTextTest : public ::testing::TestWithParam<TextCase> { };

TEST_P(NumberToTextTest, WritesTheShortestPlainText)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(numberToText(c.value), QString::fromLatin1(c.expected));
}

// Negative zero loses its sign in the text, and large or small values are written out without an
// exponent. 16777217 is one above 2 to the 24th, which a float cannot hold, so the literal itself
// already becomes 16777216.
INSTANTIATE_TEST_SUITE_P(Values, NumberToTextTest,
                         ::testing::Values(TextCase{12.0f, "12"}, TextCase{0.0f, "0"}, TextCase{-0.0f, "0"},
                                           TextCase{-5.0f, "-5"}, TextCase{0.1f, "0.1"}, TextCase{1.3f, "1.3"},
                                           TextCase{6.5f, "6.5"}, TextCase{1e10f, "10000000000"},
                                           TextCase{-1234567.0f, "-1234567"}, TextCase{0.000125f, "0.000125"},
                                           TextCase{16777217.0f, "16777216"}));

// Short text must not cost precision. 1.2999999523f is the same float as 1.3f, so "1.3" is enough
// to get it back, while a value like 10.769231f needs more digits. The comparison is exact, so a
// text one digit too short would fail.
TEST(NumberToText, ReadsBackAsTheSameSinglePrecisionValue)
{
    for (const float value : {1.2999999523f, 2.5999999046f, 3.9000000954f, 10.769231f, 134.66667f, -0.3f}) {
        SCOPED_TRACE(value);
        const QString text = numberToText(value);
        EXPECT_FALSE(text.contains(u'e') || text.contains(u'E'));
        EXPECT_EQ(text.toFloat(), value);
    }
}

} // namespace
} // namespace tessly
