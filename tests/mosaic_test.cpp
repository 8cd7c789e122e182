// SPDX-License-Identifier: MIT
#include "processing/Conversions.h"
#include "processing/Mosaic.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tessly {

void PrintTo(MosaicRefusal refusal, std::ostream* os)
{
    static constexpr const char* kNames[]
        = {"None", "NotANumber", "ZeroDivisions", "TooManyDivisions", "CellTooLarge", "PositionOutOfRange"};
    *os << kNames[static_cast<int>(refusal)];
}

namespace {

const QLocale kJapanese(QLocale::Japanese, QLocale::Japan);

// Marks every table entry, subscript 0 included, so that a write a run should not make shows.
FormState markedState()
{
    FormState state;
    state.CellWidth = 111;
    state.CellHeight = 222;
    for (int c = 0; c < FormState::kCellTableSize; ++c) {
        for (int r = 0; r < FormState::kCellTableSize; ++r) {
            state.CellLeft[c][r] = static_cast<std::int16_t>(-1000 - c);
            state.CellTop[c][r] = static_cast<std::int16_t>(-2000 - r);
            state.CellColor[c][r] = 0x123456;
        }
    }
    return state;
}

PictureBox patternBox(int width, int height)
{
    PictureBox box(0, 0);
    box.setPicture(StdPicture(test::patternImage(width, height)));
    return box;
}

MosaicFields fieldsOf(const char* left, const char* top, const char* right, const char* bottom, const char* columns,
                      const char* rows)
{
    return {QString::fromUtf8(left),   QString::fromUtf8(top),     QString::fromUtf8(right),
            QString::fromUtf8(bottom), QString::fromUtf8(columns), QString::fromUtf8(rows)};
}

// The run as its steps read: one Point per cell and one PSet per pixel, real-valued counters. It takes the
// fields as valid; the fast run must agree with it wherever it paints.
void referenceRun(PictureBox& box, FormState& state, const MosaicFields& fields, const QLocale& locale)
{
    const double left = strictNumber(fields.left, locale).value();
    const double top = strictNumber(fields.top, locale).value();
    const double right = strictNumber(fields.right, locale).value();
    const double bottom = strictNumber(fields.bottom, locale).value();
    state.CellWidth = toInt16((right - left) / strictNumber(fields.columns, locale).value()).value();
    state.CellHeight = toInt16((bottom - top) / strictNumber(fields.rows, locale).value()).value();
    const double columnBound = lenientNumber(fields.columns);
    const double rowBound = lenientNumber(fields.rows);
    for (double r = 1; r <= rowBound; r += 1) {
        for (double c = 1; c <= columnBound; c += 1) {
            const int ci = static_cast<int>(c);
            const int ri = static_cast<int>(r);
            state.CellLeft[ci][ri] = toInt16(state.CellWidth * (c - 1) + left).value();
            state.CellTop[ci][ri] = toInt16(state.CellHeight * (r - 1) + top).value();
            const std::int16_t x = state.CellLeft[ci][ri];
            const std::int16_t y = state.CellTop[ci][ri];
            state.CellColor[ci][ri] = box.Point(x, y);
            for (int dy = 1; dy <= state.CellHeight; ++dy)
                for (int dx = 1; dx <= state.CellWidth; ++dx)
                    box.PSet(static_cast<float>(x + dx - 1), static_cast<float>(y + dy - 1), state.CellColor[ci][ri]);
        }
    }
}

struct GridCase {
    const char* name;
    MosaicFields fields;
    int pictureWidth;
    int pictureHeight;
    std::int16_t cellWidth;
    std::int16_t cellHeight;
    std::vector<int> lefts; ///< first pixel of each visited column
    std::vector<int> tops;  ///< first pixel of each visited row
    QLocale locale = kJapanese;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class MosaicGridTest : public ::testing::TestWithParam<GridCase> { };

// For grids whose cells neither overlap nor touch each other: every pixel of a cell whose top-left lies in
// the picture takes that top-left's colour, every other pixel keeps its own.
TEST_P(MosaicGridTest, LaysTheGridAndPaintsEachCellInItsTopLeftColour)
{
    const GridCase& g = GetParam();
    PictureBox box = patternBox(g.pictureWidth, g.pictureHeight);
    FormState state = markedState();
    FormState expected = state;

    const MosaicResult result = runMosaic(box, state, g.fields, g.locale);
    ASSERT_EQ(result.outcome, MosaicOutcome::Painted);
    EXPECT_EQ(result.refusal, MosaicRefusal::None);

    const auto inside = [&](int x, int y) { return x >= 0 && x < g.pictureWidth && y >= 0 && y < g.pictureHeight; };
    expected.CellWidth = g.cellWidth;
    expected.CellHeight = g.cellHeight;
    for (std::size_t r = 0; r < g.tops.size(); ++r) {
        for (std::size_t c = 0; c < g.lefts.size(); ++c) {
            expected.CellLeft[c + 1][r + 1] = static_cast<std::int16_t>(g.lefts[c]);
            expected.CellTop[c + 1][r + 1] = static_cast<std::int16_t>(g.tops[r]);
            expected.CellColor[c + 1][r + 1]
                = inside(g.lefts[c], g.tops[r]) ? test::patternColor(g.lefts[c], g.tops[r]) : kNoPixel;
        }
    }
    EXPECT_TRUE(state == expected) << "cell size " << state.CellWidth << " x " << state.CellHeight;

    const auto cellStart = [](const std::vector<int>& starts, int size, int at) {
        for (const int start : starts)
            if (at >= start && at < start + size)
                return start;
        return -1000;
    };
    int wrong = 0;
    for (int y = 0; y < g.pictureHeight; ++y) {
        for (int x = 0; x < g.pictureWidth; ++x) {
            const int left = cellStart(g.lefts, g.cellWidth, x);
            const int top = cellStart(g.tops, g.cellHeight, y);
            // A cell sampled outside the picture (-1) paints black.
            const bool painted = left != -1000 && top != -1000;
            const Color want = !painted            ? test::patternColor(x, y)
                               : inside(left, top) ? test::patternColor(left, top)
                                                   : PictureBox::kNoPixelPaint;
            if (box.Point(static_cast<float>(x), static_cast<float>(y)) != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(wrong, 0);
}

std::vector<int> steps(int first, int step, int count)
{
    std::vector<int> at;
    for (int i = 0; i < count; ++i)
        at.push_back(first + step * i);
    return at;
}

INSTANTIATE_TEST_SUITE_P(
    Grids, MosaicGridTest,
    ::testing::Values(
        // 25 x 25 cells; column x = 110 and line y = 60 stay as they were.
        GridCase{"FourByTwo", fieldsOf("10", "10", "110", "60", "4", "2"), 130, 80, 25, 25, {10, 35, 60, 85}, {10, 35}},
        // 100 / 3.7 = 27.03: three 27-pixel columns cover 81 pixels.
        GridCase{"FractionalCount", fieldsOf("0", "0", "100", "20", "3.7", "1"), 120, 30, 27, 20, {0, 27, 54}, {0}},
        // The bound 50.5 stops the counter at 50; a 51st column would reach x = 100.
        GridCase{
            "FiftyAndAHalfColumns", fieldsOf("0", "0", "100", "10", "50.5", "1"), 120, 20, 2, 10, steps(0, 2, 50), {0}},
        // 110 / 4 = 27.5 rounds to the even 28: the grid passes beyond the lower-right corner.
        GridCase{
            "CellSizeHalfToEven", fieldsOf("0", "0", "110", "30", "4", "1"), 120, 40, 28, 30, {0, 28, 56, 84}, {0}},
        // Every cell is visited and sampled, nothing is painted.
        GridCase{"EqualCorners", fieldsOf("30", "20", "30", "20", "4", "2"), 60, 40, 0, 0, {30, 30, 30, 30}, {20, 20}},
        GridCase{"ReversedCorners",
                 fieldsOf("110", "60", "10", "10", "4", "2"),
                 130,
                 80,
                 -25,
                 -25,
                 {110, 85, 60, 35},
                 {60, 35}},
        // 25 / 50 = 0.5 rounds to 0.
        GridCase{"HalfAPixelPerColumn", fieldsOf("0", "0", "25", "10", "50", "1"), 40, 20, 0, 10, steps(0, 0, 50), {0}},
        // A negative count gives a negative width and no column, so no table entry is written.
        GridCase{"NegativeCount", fieldsOf("10", "10", "110", "60", "-2", "2"), 130, 80, -50, 25, {}, {}},
        GridCase{"CountBelowOne", fieldsOf("10", "10", "110", "60", "0.5", "2"), 130, 80, 200, 25, {}, {}},
        // The last cell is cut by the picture's edge.
        GridCase{"PastTheRightAndBottom", fieldsOf("0", "0", "60", "50", "2", "2"), 50, 40, 30, 25, {0, 30}, {0, 25}},
        // Top-left pixels outside the picture read -1; those cells paint black where they overlap it.
        GridCase{"CellsStartingOutside", fieldsOf("-5", "-3", "45", "17", "2", "2"), 50, 40, 25, 10, {-5, 20}, {-3, 7}},
        GridCase{
            "CellStartingAtTheRightEdge", fieldsOf("30", "0", "70", "10", "2", "1"), 50, 20, 20, 10, {30, 50}, {0}},
        // The counts' strict numbers follow the locale, their lenient numbers do not: 2.5 for the size, 2 columns.
        GridCase{"GermanDecimalComma",
                 fieldsOf("0", "0", "100", "10", "2,5", "1"),
                 100,
                 20,
                 40,
                 10,
                 {0, 40},
                 {0},
                 QLocale(QLocale::German, QLocale::Germany)}),
    [](const ::testing::TestParamInfo<GridCase>& test) { return test.param.name; });

TEST(Mosaic, HalfPixelCornerLeavesAGapAndOverlapsTakeTheNeighboursColour)
{
    PictureBox box = patternBox(40, 4);
    FormState state;
    // (35.5 - 10.5) / 5 = 5; cells start at round(10.5 + 5k): 10, 16, 20, 26, 30.
    ASSERT_EQ(runMosaic(box, state, fieldsOf("10.5", "0", "35.5", "2", "5", "1"), kJapanese).outcome,
              MosaicOutcome::Painted);
    EXPECT_EQ(state.CellWidth, 5);
    EXPECT_EQ(state.CellHeight, 2);
    const int lefts[] = {10, 16, 20, 26, 30};
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(state.CellLeft[c][1], lefts[c - 1]);
    // The third and fifth cells sample the pixel that the cell before them has just painted.
    EXPECT_EQ(state.CellColor[3][1], test::patternColor(16, 0));
    EXPECT_EQ(state.CellColor[5][1], test::patternColor(26, 0));

    // For every x of the first two lines, the top-left pixel whose colour it shows; -1 where nothing painted.
    std::vector<int> source(40, -1);
    for (int x = 10; x <= 14; ++x)
        source[x] = 10;
    for (int x = 16; x <= 24; ++x)
        source[x] = 16; // x = 15 is the gap
    for (int x = 26; x <= 34; ++x)
        source[x] = 26; // x = 25 is the gap
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 40; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel (" << x << ", " << y << ")");
            const bool painted = y < 2 && source[x] >= 0;
            EXPECT_EQ(box.Point(static_cast<float>(x), static_cast<float>(y)),
                      painted ? test::patternColor(source[x], 0) : test::patternColor(x, y));
        }
    }
}

TEST(Mosaic, ASecondIdenticalRunChangesNothing)
{
    for (const MosaicFields& fields :
         {fieldsOf("10", "10", "110", "60", "4", "2"), fieldsOf("10.5", "0", "35.5", "2", "5", "1"),
          fieldsOf("-5", "-3", "45", "17", "2", "2")}) {
        SCOPED_TRACE(fields.left.toStdString());
        PictureBox box = patternBox(130, 80);
        FormState state;
        ASSERT_EQ(runMosaic(box, state, fields, kJapanese).outcome, MosaicOutcome::Painted);
        const QImage afterFirst = test::copyPixels(box.hDC());
        const FormState stateAfterFirst = state;
        ASSERT_EQ(runMosaic(box, state, fields, kJapanese).outcome, MosaicOutcome::Painted);
        EXPECT_EQ(box.hDC(), afterFirst);
        EXPECT_TRUE(state == stateAfterFirst);
    }
}

TEST(Mosaic, AnyEmptyFieldDoesNothingSilently)
{
    const MosaicFields full = fieldsOf("10", "10", "110", "60", "4", "2");
    for (QString MosaicFields::*field : {&MosaicFields::left, &MosaicFields::top, &MosaicFields::right,
                                         &MosaicFields::bottom, &MosaicFields::columns, &MosaicFields::rows}) {
        MosaicFields fields = full;
        fields.*field = QString();
        SCOPED_TRACE(testing::Message() << fields.left.toStdString() << "," << fields.top.toStdString() << ","
                                        << fields.right.toStdString() << "," << fields.bottom.toStdString() << ","
                                        << fields.columns.toStdString() << "," << fields.rows.toStdString());
        PictureBox box = patternBox(130, 80);
        const QImage before = test::copyPixels(box.hDC());
        FormState state = markedState();
        const MosaicResult result = runMosaic(box, state, fields, kJapanese);
        EXPECT_EQ(result.outcome, MosaicOutcome::EmptyField);
        EXPECT_EQ(result.refusal, MosaicRefusal::None);
        EXPECT_EQ(box.hDC(), before);
        EXPECT_TRUE(state == markedState());
    }
}

struct RefusalCase {
    const char* name;
    MosaicFields fields;
    MosaicRefusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MosaicRefusalTest : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(MosaicRefusalTest, RefusesBeforePaintingAnything)
{
    const RefusalCase& c = GetParam();
    PictureBox box = patternBox(130, 80);
    const QImage before = test::copyPixels(box.hDC());
    FormState state = markedState();
    int notifications = 0;
    box.setObserver([&](PictureBox::Change) { ++notifications; });

    const MosaicResult result = runMosaic(box, state, c.fields, kJapanese);
    EXPECT_EQ(result.outcome, MosaicOutcome::Refused);
    EXPECT_EQ(result.refusal, c.refusal);
    EXPECT_EQ(box.hDC(), before);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(state == markedState());
}

constexpr MosaicRefusal kNotANumber = MosaicRefusal::NotANumber;
constexpr MosaicRefusal kZero = MosaicRefusal::ZeroDivisions;
constexpr MosaicRefusal kTooMany = MosaicRefusal::TooManyDivisions;
constexpr MosaicRefusal kTooLarge = MosaicRefusal::CellTooLarge;
constexpr MosaicRefusal kOutOfRange = MosaicRefusal::PositionOutOfRange;

INSTANTIATE_TEST_SUITE_P(
    BadInput, MosaicRefusalTest,
    ::testing::Values(
        RefusalCase{"CornerWithAUnit", fieldsOf("12px", "10", "110", "60", "4", "2"), kNotANumber},
        RefusalCase{"BlanksAreNotEmpty", fieldsOf("10", "  ", "110", "60", "4", "2"), kNotANumber},
        RefusalCase{"CountWithLetters", fieldsOf("10", "10", "110", "60", "4", "2x"), kNotANumber},
        // Its lenient number is 51, but the text is not a number.
        RefusalCase{"CountFiftyOneWithLetters", fieldsOf("10", "10", "110", "60", "51abc", "2"), kNotANumber},
        RefusalCase{"ZeroColumns", fieldsOf("10", "10", "110", "60", "0", "2"), kZero},
        RefusalCase{"MinusZeroRows", fieldsOf("10", "10", "110", "60", "4", "-0"), kZero},
        RefusalCase{"ZeroRowsOverAnEmptyRectangle", fieldsOf("10", "10", "10", "10", "4", "0.0"), kZero},
        // The first row's fifty cells could be painted before column 51; nothing is.
        RefusalCase{"FiftyOneColumns", fieldsOf("0", "0", "102", "60", "51", "2"), kTooMany},
        RefusalCase{"SixtyRows", fieldsOf("0", "0", "100", "60", "4", "60"), kTooMany},
        RefusalCase{"HugeCount", fieldsOf("0", "0", "100", "60", "4", "1e300"), kTooMany},
        RefusalCase{"CellWiderThan16Bits", fieldsOf("0", "0", "40000", "60", "1", "2"), kTooLarge},
        RefusalCase{"TinyCountGivesAHugeCell", fieldsOf("0", "0", "100", "60", "0.001", "2"), kTooLarge},
        RefusalCase{"ReversedHugeCell", fieldsOf("0", "40000", "10", "0", "1", "1"), kTooLarge},
        RefusalCase{"CornersBeyondDouble", fieldsOf("-1e308", "0", "1e308", "60", "4", "2"), kTooLarge},
        // The second column would start at 32770.
        RefusalCase{"LaterColumnPast16Bits", fieldsOf("32760", "0", "32780", "60", "2", "2"), kOutOfRange},
        // 32767.5 rounds to the even 32768.
        RefusalCase{"CornerRoundsPast16Bits", fieldsOf("32767.5", "0", "32767.5", "60", "1", "2"), kOutOfRange},
        RefusalCase{"RowBelow16Bits", fieldsOf("0", "-32769", "10", "-32769", "1", "1"), kOutOfRange}),
    [](const ::testing::TestParamInfo<RefusalCase>& test) { return test.param.name; });

TEST(Mosaic, LimitsOnCellsMatterOnlyWhenACellIsVisited)
{
    // Without a row or a column there is no cell: neither a count above 50 nor a position past 16 bits is
    // reached, and the run only records the cell size.
    struct Case {
        MosaicFields fields;
        std::int16_t cellWidth;
        std::int16_t cellHeight;
    };
    for (const Case& c : {Case{fieldsOf("0", "0", "100", "60", "60", "0.5"), 2, 120},
                          Case{fieldsOf("0", "0", "100", "60", "-1", "70"), -100, 1},
                          Case{fieldsOf("32760", "0", "32780", "60", "2", "-1"), 10, -60}}) {
        SCOPED_TRACE(c.fields.columns.toStdString() + " x " + c.fields.rows.toStdString());
        PictureBox box = patternBox(130, 80);
        const QImage before = test::copyPixels(box.hDC());
        FormState state = markedState();
        EXPECT_EQ(runMosaic(box, state, c.fields, kJapanese).outcome, MosaicOutcome::Painted);
        EXPECT_EQ(box.hDC(), before);
        FormState expected = markedState();
        expected.CellWidth = c.cellWidth;
        expected.CellHeight = c.cellHeight;
        EXPECT_TRUE(state == expected) << state.CellWidth << " x " << state.CellHeight;
    }
}

TEST(Mosaic, PaintsTheBoxOnlyAndTellsItOnce)
{
    const StdPicture shared(test::patternImage(130, 80));
    const QImage original = shared.image().copy();
    PictureBox box(0, 0);
    box.setPicture(shared);
    int pixelNotices = 0;
    box.setObserver([&](PictureBox::Change change) { pixelNotices += change == PictureBox::Change::Pixels; });
    FormState state;
    ASSERT_EQ(runMosaic(box, state, fieldsOf("10", "10", "110", "60", "4", "2"), kJapanese).outcome,
              MosaicOutcome::Painted);
    EXPECT_EQ(pixelNotices, 1);
    EXPECT_EQ(box.Point(34, 34), test::patternColor(10, 10));
    // The picture that the box was given is shared with the working copy and must not change.
    EXPECT_EQ(shared.image(), original);
}

QString numberText(double value) { return QString::number(value, 'g', 12); }

// A corner: mostly whole pixels, often on a half, sometimes any fraction; reaching past every edge.
double randomCorner(std::mt19937& random, int extent)
{
    std::uniform_int_distribution<int> whole(-extent / 2, extent + extent / 2);
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
        return whole(random) + 0.5;
    case 1:
        return whole(random) + std::uniform_int_distribution<int>(0, 99)(random) / 100.0;
    default:
        return whole(random);
    }
}

// A count that the run takes: usually whole, sometimes fractional, below one or negative; never 0 or above 50.
double randomCount(std::mt19937& random)
{
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:
        return std::uniform_int_distribution<int>(1, 500)(random) / 10.0 + 0.05;
    case 1:
        return -std::uniform_int_distribution<int>(1, 3)(random);
    case 2:
        return std::uniform_int_distribution<int>(1, 9)(random) / 10.0;
    default:
        return std::uniform_int_distribution<int>(1, 50)(random);
    }
}

TEST(Mosaic, FastFillMatchesThePixelByPixelRunOnRandomGrids)
{
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 300; ++trial) {
        const int width = std::uniform_int_distribution<int>(1, 90)(random);
        const int height = std::uniform_int_distribution<int>(1, 70)(random);
        PictureBox fast = patternBox(width, height);
        // Some boxes end in a cut pixel: a drawable size of 12.3 holds 13 pixels, the last one inside.
        if (trial % 4 == 0)
            fast.setSize(fast.Width() + 0.3f, fast.Height() - 0.6f);
        PictureBox reference = test::copyOf(fast);
        FormState fastState = markedState();
        FormState referenceState = fastState;

        // Runs follow each other on the same picture, as a user's do.
        for (int run = 0; run < 3; ++run) {
            const MosaicFields fields{numberText(randomCorner(random, width)), numberText(randomCorner(random, height)),
                                      numberText(randomCorner(random, width)), numberText(randomCorner(random, height)),
                                      numberText(randomCount(random)),         numberText(randomCount(random))};
            SCOPED_TRACE(testing::Message()
                         << "trial " << trial << " run " << run << " on " << width << " x " << height << ": ("
                         << fields.left.toStdString() << ", " << fields.top.toStdString() << ")-("
                         << fields.right.toStdString() << ", " << fields.bottom.toStdString() << ") in "
                         << fields.columns.toStdString() << " x " << fields.rows.toStdString());
            ASSERT_EQ(runMosaic(fast, fastState, fields, kJapanese).outcome, MosaicOutcome::Painted);
            referenceRun(reference, referenceState, fields, kJapanese);
            ASSERT_EQ(fast.hDC(), reference.hDC());
            ASSERT_TRUE(fastState == referenceState);
        }
    }
}

} // namespace
} // namespace tessly
