// SPDX-License-Identifier: MIT
#include "processing/CommandError.h"
#include "processing/PreviewFit.h"

#include <gtest/gtest.h>

namespace tessly {
namespace {

// The handler tests open real files; these are the cases no file reaches: a ratio past the 16-bit range,
// and what a failing step leaves behind.

TEST(PreviewFit, WidthRatioBeyondSixteenBitsFailsAfterTurningStretchOn)
{
    ImageControl preview(20'000'000.0f, 300.0f, true); // ratio 40000
    FormState state;
    state.FitDivisorWide = 7;
    EXPECT_THROW(fitPreview(preview, state), CommandError);
    EXPECT_TRUE(preview.Stretch());
    EXPECT_EQ(preview.Width(), 20'000'000.0f);
    EXPECT_EQ(preview.Height(), 300.0f);
    EXPECT_EQ(state.FitDivisorWide, 7);
    EXPECT_EQ(state.FitDivisorTall, 0);
}

TEST(PreviewFit, HeightRatioBeyondSixteenBitsKeepsTheWidthFit)
{
    ImageControl preview(1000.0f, 32'000'000.0f, true);
    FormState state;
    EXPECT_THROW(fitPreview(preview, state), CommandError);
    EXPECT_EQ(state.FitDivisorWide, 2);
    EXPECT_EQ(preview.Width(), 500.0f);
    EXPECT_EQ(preview.Height(), 16'000'000.0f);
    EXPECT_EQ(state.FitDivisorTall, 0);
}

TEST(PreviewFit, LargestRatioThatStillFits)
{
    // 32767.4 rounds to 32767; one more half pixel per 500 would pass the range.
    ImageControl preview(16'383'700.0f, 100.0f, true);
    FormState state;
    fitPreview(preview, state);
    EXPECT_EQ(state.FitDivisorWide, 32767);
}

TEST(PreviewFit, HalvesGoToTheEvenDivisor)
{
    const struct {
        float width;
        std::int16_t divisor;
    } cases[] = {{750, 2}, {1250, 2}, {1750, 4}, {2250, 4}, {1249, 2}, {1251, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ImageControl preview(c.width, 100.0f, true);
        FormState state;
        fitPreview(preview, state);
        EXPECT_EQ(state.FitDivisorWide, c.divisor);
        EXPECT_FLOAT_EQ(preview.Width(), c.width / c.divisor);
    }
}

} // namespace
} // namespace tessly
