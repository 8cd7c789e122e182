#include "processing/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessly {
namespace {

struct LenientCase {
    const char16_t* text;
    double expected;
};

class LenientNumberTest : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientNumberTest, ReadsTheLongestLeadingNumber)
{
    const LenientCase& c = GetParam();
    EXPECT_EQ(lenientNumber(QString::fromUtf16(c.text)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, LenientNumberTest,
                         ::testing::Values(LenientCase{u"25%", 25}, LenientCase{u"3.7", 3.7}, LenientCase{u"", 0},
                                           LenientCase{u"100%", 100}, LenientCase{u"75", 75},
                                           LenientCase{u"abc", 0}, LenientCase{u"%25", 0},
                                           LenientCase{u"51abc", 51}, LenientCase{u"-2", -2},
                                           LenientCase{u"+7", 7}, LenientCase{u"  12", 12},
                                           LenientCase{u".5", 0.5}, LenientCase{u"5.", 5},
                                           LenientCase{u"1.2.3", 1.2}, LenientCase{u"-", 0},
                                           LenientCase{u".", 0}, LenientCase{u"5e2", 500},
                                           LenientCase{u"5e", 5}, LenientCase{u"5e+", 5},
                                           LenientCase{u"2E-1x", 0.2},
                                           // The full stop is the decimal point whatever the locale.
                                           LenientCase{u"3,7", 3}, LenientCase{u"50.5", 50.5},
                                           LenientCase{u"1e-400", 0},
                                           // Full-width digits are not ASCII digits.
                                           LenientCase{u"５０", 0}));

TEST(LenientNumber, HugeExponentsGiveInfinities)
{
    EXPECT_EQ(lenientNumber(u"1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(lenientNumber(u"-1e400"), -std::numeric_limits<double>::infinity());
}

struct StrictCase {
    const char16_t* text;
    QLocale::Language language;
    QLocale::Territory territory;
    std::optional<double> expected;
};

class StrictNumberTest : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictNumberTest, ReadsTheWholeTextUnderTheLocale)
{
    const StrictCase& c = GetParam();
    const std::optional<double> value = strictNumber(QString::fromUtf16(c.text), QLocale(c.language, c.territory));
    EXPECT_EQ(value, c.expected);
}

constexpr auto Japanese = QLocale::Japanese;
constexpr auto Japan = QLocale::Japan;
constexpr auto German = QLocale::German;
constexpr auto Germany = QLocale::Germany;

INSTANTIATE_TEST_SUITE_P(
    Texts, StrictNumberTest,
    ::testing::Values(StrictCase{u"12", Japanese, Japan, 12.0}, StrictCase{u" 12 ", Japanese, Japan, 12.0},
                      StrictCase{u"-3.5", Japanese, Japan, -3.5}, StrictCase{u"1,000", Japanese, Japan, 1000.0},
                      StrictCase{u"", Japanese, Japan, std::nullopt}, StrictCase{u"  ", Japanese, Japan, std::nullopt},
                      StrictCase{u"12px", Japanese, Japan, std::nullopt},
                      StrictCase{u"25%", Japanese, Japan, std::nullopt},
                      StrictCase{u"abc", Japanese, Japan, std::nullopt},
                      StrictCase{u"1e400", Japanese, Japan, std::nullopt},
                      StrictCase{u"inf", Japanese, Japan, std::nullopt},
                      StrictCase{u"nan", Japanese, Japan, std::nullopt},
                      // A German user writes the comma as the decimal point and the full stop between thousands.
                      StrictCase{u"3,7", German, Germany, 3.7}, StrictCase{u"1.000", German, Germany, 1000.0},
                      StrictCase{u"1.000,5", German, Germany, 1000.5}));

struct RoundingCase {
    double value;
    std::optional<std::int16_t> expected16;
    std::optional<std::int32_t> expected32;
};

class RoundingTest : public ::testing::TestWithParam<RoundingCase> {};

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
                      RoundingCase{-32769.0, std::nullopt, -32769}, RoundingCase{2147483647.4, std::nullopt, 2147483647},
                      RoundingCase{2147483647.5, std::nullopt, std::nullopt},
                      RoundingCase{-2147483648.5, std::nullopt, std::numeric_limits<std::int32_t>::min()},
                      RoundingCase{std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
                      RoundingCase{std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt}));

struct TextCase {
    float value;
    const char* expected;
};

class NumberToTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberToTextTest, WritesTheShortestPlainText)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(numberToText(c.value), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Values, NumberToTextTest,
                         ::testing::Values(TextCase{12.0f, "12"}, TextCase{0.0f, "0"}, TextCase{-0.0f, "0"},
                                           TextCase{-5.0f, "-5"}, TextCase{0.1f, "0.1"}, TextCase{1.3f, "1.3"},
                                           TextCase{6.5f, "6.5"}, TextCase{1e10f, "10000000000"},
                                           TextCase{-1234567.0f, "-1234567"}, TextCase{0.000125f, "0.000125"},
                                           TextCase{16777217.0f, "16777216"}));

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
