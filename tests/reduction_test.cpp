// SPDX-License-Identifier: MIT
#include "processing/Reduction.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessly {
namespace {

using test::patternColor;
using test::patternImage;

// The per-pass definition, one Point and one PSet per pass, written as literally as the loop reads; the
// production reduction must leave exactly the pixels this leaves. Returns the number of passes. Setting
// the width and then the height clears the box exactly when one setSize of both does.
std::int64_t referenceReduction(const PictureBox& source, PictureBox& target, const SizeChoice& choice)
{
    std::int64_t passes = 0;
    if (!choice.doubleCounters()) {
        const auto k = static_cast<std::int16_t>(choice.k);
        target.setSize(source.Width() / k, source.Height() / k);
        const float endY = source.Height();
        for (float y = 0; y <= endY; y += k) {
            const float endX = source.Width();
            for (float x = 0; x <= endX; x += k) {
                target.PSet(x / k, y / k, source.Point(x, y));
                ++passes;
            }
        }
        return passes;
    }
    const double k = choice.k;
    target.setSize(static_cast<float>(source.Width() / k), static_cast<float>(source.Height() / k));
    const float endY = source.Height();
    for (double y = 0; y <= endY; y += k) {
        const float endX = source.Width();
        for (double x = 0; x <= endX; x += k) {
            target.PSet(static_cast<float>(x / k), static_cast<float>(y / k),
                        source.Point(static_cast<float>(x), static_cast<float>(y)));
            ++passes;
        }
    }
    return passes;
}

PictureBox boxWithPattern(int width, int height)
{
    PictureBox box(81, 33);
    box.setPicture(StdPicture(patternImage(width, height)));
    return box;
}

// A working picture that already shows something, so that a pixel the reduction fails to write shows up.
PictureBox usedTarget()
{
    PictureBox box(81, 33);
    QImage earlier(60, 45, QImage::Format_RGB32);
    earlier.fill(0xff123456u);
    box.setPicture(StdPicture(earlier));
    return box;
}

void expectSamePixels(const PictureBox& actual, const PictureBox& expected)
{
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    const DeviceContext a = actual.hDC();
    const DeviceContext e = expected.hDC();
    ASSERT_EQ(a.size(), e.size());
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), e.pixel(x, y)) << "at (" << x << ", " << y << ")";
    }
}

const double kPercentages[] = {25, 35, 50, 75};

struct SourceSize {
    float width; // picture size, or the hand-set outer size when `byHand`
    float height;
    bool byHand = false;
};

void PrintTo(const SourceSize& s, std::ostream* os)
{
    *os << s.width << " x " << s.height << (s.byHand ? " outer, set by hand" : " picture");
}

class FastReductionMatchesThePassLoop : public ::testing::TestWithParam<SourceSize> { };

TEST_P(FastReductionMatchesThePassLoop, AtEverySize)
{
    const SourceSize size = GetParam();
    PictureBox source = size.byHand ? boxWithPattern(40, 30) : boxWithPattern(int(size.width), int(size.height));
    if (size.byHand)
        source.setSize(size.width, size.height);
    for (const double percentage : kPercentages) {
        SCOPED_TRACE(testing::Message() << percentage << " %");
        const SizeChoice choice = lookupSizeChoice(percentage);
        PictureBox fast = usedTarget();
        PictureBox reference = usedTarget();
        reduceByPointSampling(source, fast, choice);
        referenceReduction(source, reference, choice);
        expectSamePixels(fast, reference);
    }
}

// Odd and even sizes, tiny ones that leave nothing drawable, and outer sizes that are multiples of 13
// (9 + 4, 22 + 4, 165 + 4), where the 1.3 counter overshoots and loses its last pass; 35 + 4 does not.
INSTANTIATE_TEST_SUITE_P(Sizes, FastReductionMatchesThePassLoop,
                         ::testing::Values(SourceSize{1, 1}, SourceSize{2, 3}, SourceSize{5, 4}, SourceSize{10, 10},
                                           SourceSize{9, 22}, SourceSize{22, 9}, SourceSize{35, 35},
                                           SourceSize{165, 31}, SourceSize{64, 48}, SourceSize{257, 203},
                                           SourceSize{600, 7}, SourceSize{20.7f, 9.3f, true},
                                           SourceSize{13.0f, 200.5f, true}));

// Every side up to 600 pixels, across and down, at each divisor: each working pixel gets exactly one pass (a
// debug build asserts it where the passes are laid out) and the pixels are the pass loop's.
TEST(Reduction, EverySideMatchesThePassLoop)
{
    for (int side = 1; side <= 600; ++side) {
        for (const QSize size : {QSize(side, 2), QSize(2, side)}) {
            const PictureBox source = boxWithPattern(size.width(), size.height());
            for (const double percentage : kPercentages) {
                const SizeChoice choice = lookupSizeChoice(percentage);
                PictureBox fast = usedTarget();
                PictureBox reference = usedTarget();
                reduceByPointSampling(source, fast, choice);
                referenceReduction(source, reference, choice);
                SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << " at " << percentage);
                expectSamePixels(fast, reference);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST(Reduction, PassCountsForAnOuterSizeOf644By484)
{
    const PictureBox source = boxWithPattern(640, 480);
    ASSERT_EQ(source.Width(), 644.0f);
    ASSERT_EQ(source.Height(), 484.0f);
    const struct {
        double percentage;
        std::int64_t passes;
    } cases[] = {{25, 19'764}, {35, 34'830}, {50, 78'489}, {75, 185'008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percentage << " %");
        PictureBox target(81, 33);
        EXPECT_EQ(referenceReduction(source, target, lookupSizeChoice(c.percentage)), c.passes);
    }
}

// A 10 x 10 picture (outer 14 x 14) at each size: the passes, the working picture's sizes, and which source
// pixel each of its pixels shows, along either axis.
struct TenByTenCase {
    const char* name;
    double percentage;
    std::int64_t passes;
    float outer;              ///< the working picture's outer width and height
    float drawable;           ///< its ScaleWidth and ScaleHeight
    std::vector<int> sampled; ///< per pixel, the source pixel it shows; empty when no whole pixel is drawable
};

void PrintTo(const TenByTenCase& c, std::ostream* os) { *os << c.name; }

class TenByTen : public ::testing::TestWithParam<TenByTenCase> { };

TEST_P(TenByTen, SamplesThePixelsThePassesRead)
{
    const TenByTenCase& c = GetParam();
    const PictureBox source = boxWithPattern(10, 10);
    PictureBox reference(81, 33);
    EXPECT_EQ(referenceReduction(source, reference, lookupSizeChoice(c.percentage)), c.passes);
    PictureBox target = usedTarget();
    reduceByPointSampling(source, target, lookupSizeChoice(c.percentage));
    EXPECT_FLOAT_EQ(target.Width(), c.outer);
    EXPECT_FLOAT_EQ(target.Height(), c.outer);
    EXPECT_FLOAT_EQ(target.ScaleWidth(), c.drawable);
    EXPECT_FLOAT_EQ(target.ScaleHeight(), c.drawable);
    const int pixels = static_cast<int>(c.sampled.size());
    if (pixels == 0) {
        EXPECT_TRUE(target.hDC().isNull() || target.hDC().size().isEmpty());
        return;
    }
    ASSERT_EQ(target.hDC().size(), QSize(pixels, pixels));
    for (int i = 0; i < pixels; ++i)
        for (int j = 0; j < pixels; ++j)
            EXPECT_EQ(target.Point(float(j), float(i)),
                      patternColor(c.sampled[std::size_t(j)], c.sampled[std::size_t(i)]))
                << j << "," << i;
}

// A quarter leaves 3.5 outer, nothing drawable; half shows every second pixel; at 1.3 the positions 0, 1.3,
// 2.6, 3.9, 5.2, 6.5 and 7.8 fall in the pixels listed.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TenByTen,
    ::testing::Values(
        TenByTenCase{"AQuarterLeavesNothingDrawable", 25, 16, 3.5f, 0.0f, {}},
        TenByTenCase{"HalfShowsEverySecondPixel", 50, 64, 7.0f, 3.0f, {0, 2, 4}},
        TenByTenCase{"ThreeQuartersSamplesTheRoundedPositions", 75, 121, 10.769231f, 6.769231f, {0, 1, 2, 3, 5, 6, 7}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Reduction, SizeTableMatchesExactlyAndFirstRowWins)
{
    const struct {
        double percentage;
        SizeAction action;
        double k;
        bool doubleCounters;
    } cases[] = {
        {25, SizeAction::Reduce, 4, false},       {35, SizeAction::Reduce, 3, false},
        {50, SizeAction::Reduce, 2, false},       {75, SizeAction::AskThenReduce, 1.3, true},
        {100, SizeAction::AssignWhole, 0, false}, {30, SizeAction::Nothing, 0, false},
        {0, SizeAction::Nothing, 0, false},       {25.000000001, SizeAction::Nothing, 0, false},
        {-25, SizeAction::Nothing, 0, false},     {33.333333, SizeAction::Nothing, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percentage);
        const SizeChoice choice = lookupSizeChoice(c.percentage);
        EXPECT_EQ(choice.action, c.action);
        EXPECT_EQ(choice.k, c.k);
        EXPECT_EQ(choice.doubleCounters(), c.doubleCounters);
    }
}

} // namespace
} // namespace tessly

namespace tessly {
namespace {

TEST(Reduction, WholeSizeSharesThePictureUntilSomethingDrawsOnIt)
{
    const PictureBox source = boxWithPattern(30, 20);
    PictureBox target(81, 33);
    assignWholePicture(source, target);
    EXPECT_EQ(target.Width(), 34.0f);
    EXPECT_EQ(target.Height(), 24.0f);
    EXPECT_EQ(target.hDC(), source.hDC());
    EXPECT_EQ(target.hDC().rowInPlace(0), source.hDC().rowInPlace(0));
    target.PSet(3, 4, 0x123456);
    EXPECT_EQ(target.Point(3, 4), 0x123456);
    EXPECT_NE(target.hDC().rowInPlace(4), source.hDC().rowInPlace(4));
    EXPECT_EQ(source.Point(3, 4), test::patternColor(3, 4));
    EXPECT_EQ(source.hDC(), StdPicture(test::patternImage(30, 20)).image());
}

} // namespace
} // namespace tessly
