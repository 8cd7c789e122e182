// SPDX-License-Identifier: MIT
#include "processing/CommandError.h"
#include "processing/Mosaic.h"
#include "processing/Reduction.h"
#include "support/FailingAllocations.h"
#include "support/Fixtures.h"
#include "surfaces/OffscreenImage.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The working picture shares the working copy's rows until the mosaic paints, and a step that cannot get
// the memory for its pixels leaves every picture as it was.

namespace tessly {
namespace {

const QLocale kJapanese(QLocale::Japanese, QLocale::Japan);

// 2000-pixel rows are 8000 bytes: a 400-row picture spans many bands, each far shorter than 100 rows.
QImage bandedPattern() { return StdPicture(test::patternImage(2000, 400)).image(); }

MosaicFields fieldsOf(const char* left, const char* top, const char* right, const char* bottom, const char* columns,
                      const char* rows)
{
    return {QString::fromUtf8(left),   QString::fromUtf8(top),     QString::fromUtf8(right),
            QString::fromUtf8(bottom), QString::fromUtf8(columns), QString::fromUtf8(rows)};
}

// The working copy and the working picture as "処理" and "決定" at 100 % leave them.
struct Boxes {
    PictureBox copy{0, 0};
    PictureBox working{0, 0};
    explicit Boxes(const QImage& picture)
    {
        copy.setPicture(StdPicture(picture));
        assignWholePicture(copy, working);
    }
};

// Rows are written only through a writer, which only a reservation gives; every other row a box or its
// image hands out is read-only.
static_assert(std::is_same_v<decltype(std::declval<PictureBox&>().hDC().rowInPlace(0)), const std::uint32_t*>);
static_assert(std::is_same_v<decltype(std::declval<OffscreenImage&>().view().row(0, nullptr)), const std::uint32_t*>);
static_assert(!std::is_constructible_v<OffscreenImage::RowWriter, OffscreenImage&>);
static_assert(!std::is_constructible_v<PictureBox::RowWriter, PictureBox&, OffscreenImage::RowWriter>);
static_assert(!std::is_copy_constructible_v<PictureBox::RowWriter>);

TEST(SharedRows, WritingTheWorkingPictureNeverReachesTheOpenedPicture)
{
    const QImage original = bandedPattern().copy();
    const StdPicture opened(bandedPattern());
    PictureBox copy(0, 0);
    copy.setPicture(opened);
    PictureBox working(0, 0);
    assignWholePicture(copy, working);

    const PictureBox::RowSpan firstRow{0, 1};
    {
        std::optional<PictureBox::RowWriter> rows = working.reserveRows({&firstRow, 1});
        ASSERT_TRUE(rows);
        *rows->pixels(0, 0, 1) = 0xff010203u;
        // A row that the writer was not given still gets memory of its own before it is written.
        *rows->pixels(399, 1999, 2000) = 0xff040506u;
    }
    EXPECT_EQ(working.Point(0, 0), colorFromRgb32(0xff010203u));
    EXPECT_EQ(working.Point(1999, 399), colorFromRgb32(0xff040506u));
    EXPECT_EQ(copy.Point(0, 0), test::patternColor(0, 0));
    EXPECT_EQ(copy.Point(1999, 399), test::patternColor(1999, 399));
    EXPECT_EQ(opened.image(), original);
    EXPECT_EQ(copy.hDC(), original);

    // Without memory for a row it was not given, the writer refuses rather than write the shared one.
    std::optional<PictureBox::RowWriter> rows = working.reserveRows({&firstRow, 1});
    ASSERT_TRUE(rows);
    tessly::testing::failNextImageAllocations(1);
    EXPECT_THROW((void)rows->pixels(200, 0, 1), std::bad_alloc);
    tessly::testing::failNextImageAllocations(0);
    EXPECT_EQ(working.hDC().rowInPlace(200), copy.hDC().rowInPlace(200));
    EXPECT_EQ(opened.image(), original);
}

TEST(SharedRows, AMosaicCopiesOnlyThePartOfTheRowsItPaintsAndNeverTheWorkingCopy)
{
    const QImage original = bandedPattern().copy();
    Boxes boxes(bandedPattern());
    for (int y = 0; y < 400; ++y)
        ASSERT_EQ(boxes.working.hDC().rowInPlace(y), boxes.copy.hDC().rowInPlace(y)) << y;

    // Rows 150 to 249 are painted; cells of 500 x 50 from (100, 150).
    FormState state;
    std::vector<QRect> changed;
    boxes.working.setObserver([&](PictureBox::Change) { changed.push_back(boxes.working.changedArea()); });
    ASSERT_EQ(runMosaic(boxes.working, state, fieldsOf("100", "150", "1100", "250", "2", "2"), kJapanese).outcome,
              MosaicOutcome::Painted);
    // The widget repaints only what the run painted.
    EXPECT_EQ(changed, std::vector<QRect>{QRect(100, 150, 1000, 100)});

    EXPECT_EQ(boxes.copy.hDC(), original);
    for (const int y : {0, 60, 340, 399})
        EXPECT_EQ(boxes.working.hDC().rowInPlace(y), boxes.copy.hDC().rowInPlace(y)) << y;
    // Of the painted rows, only the columns the cells cover are copied, to whole 64-byte lines; the rest
    // of each row is still read from the working copy.
    for (const int y : {150, 199, 200, 249}) {
        SCOPED_TRACE(::testing::Message() << "row " << y);
        EXPECT_EQ(boxes.working.hDC().rowInPlace(y), nullptr);
        const std::vector<DeviceContext::Piece> pieces = boxes.working.hDC().pieces(QRect(0, y, 2000, 1));
        ASSERT_EQ(pieces.size(), 3u);
        const auto* shared = reinterpret_cast<const uchar*>(boxes.copy.hDC().rowInPlace(y));
        EXPECT_EQ(pieces[0].first, shared);
        EXPECT_EQ(pieces[1].area, QRect(96, y, 1008, 1));
        EXPECT_EQ(pieces[2].first, shared + 1104 * 4);
    }
    // What the working picture shows is the mosaic over the whole picture, shared rows and copied alike.
    const DeviceContext shown = boxes.working.hDC();
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 2000; ++x) {
            const bool inside = x >= 100 && x < 1100 && y >= 150 && y < 250;
            const Color want = inside ? test::patternColor(100 + (x - 100) / 500 * 500, 150 + (y - 150) / 50 * 50)
                                      : test::patternColor(x, y);
            ASSERT_EQ(colorFromRgb32(shown.pixel(x, y)), want) << x << ", " << y;
        }
    }
}

TEST(SharedRows, WithoutMemoryTheMosaicPaintsNothingAndRecordsNothing)
{
    Boxes boxes(bandedPattern());
    FormState state;
    state.CellWidth = 7;
    state.CellColor[1][1] = 0x123456;
    const FormState before = state;
    int notices = 0;
    boxes.working.setObserver([&](PictureBox::Change) { ++notices; });
    const MosaicFields fields = fieldsOf("-3", "10", "1997", "390", "4", "38");

    tessly::testing::failNextImageAllocations(1);
    EXPECT_THROW((void)runMosaic(boxes.working, state, fields, kJapanese), OutOfMemoryError);
    tessly::testing::failNextImageAllocations(0);
    EXPECT_TRUE(state == before);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(boxes.working.hDC(), bandedPattern());
    for (int y = 0; y < 400; ++y)
        ASSERT_EQ(boxes.working.hDC().rowInPlace(y), boxes.copy.hDC().rowInPlace(y)) << y;

    // The same run goes through once the memory is there, and then needs none for a second run.
    ASSERT_EQ(runMosaic(boxes.working, state, fields, kJapanese).outcome, MosaicOutcome::Painted);
    EXPECT_EQ(boxes.working.Point(0, 10), PictureBox::kNoPixelPaint);
    EXPECT_EQ(boxes.working.Point(600, 300), test::patternColor(497, 300));
    tessly::testing::failNextImageAllocations(1);
    EXPECT_EQ(runMosaic(boxes.working, state, fields, kJapanese).outcome, MosaicOutcome::Painted);
    tessly::testing::failNextImageAllocations(0);
}

// Whatever the working picture was, a reduction that cannot get its memory leaves it so; the next one works.
TEST(SharedRows, WithoutMemoryAReductionLeavesTheWorkingPictureAsItWas)
{
    PictureBox copy(0, 0);
    copy.setPicture(StdPicture(test::patternImage(64, 48)));
    PictureBox wholeSize(81, 33);
    assignWholePicture(copy, wholeSize);
    PictureBox reduced(81, 33);
    reduceByPointSampling(copy, reduced, lookupSizeChoice(50));
    const PictureBox start(81, 33);
    for (const double percentage : {25.0, 35.0, 50.0, 75.0}) {
        for (const PictureBox* earlier : std::initializer_list<const PictureBox*>{&start, &wholeSize, &reduced}) {
            SCOPED_TRACE(::testing::Message() << percentage << " % over a target " << earlier->Width() << " wide");
            PictureBox target = test::copyOf(*earlier);
            const QImage before = test::copyPixels(target.hDC());
            // A working picture of the same size already has the pixels it needs.
            const bool sameSize = earlier == &reduced && percentage == 50.0;
            tessly::testing::failNextImageAllocations(1);
            if (sameSize) {
                EXPECT_NO_THROW(reduceByPointSampling(copy, target, lookupSizeChoice(percentage)));
            } else {
                EXPECT_THROW(reduceByPointSampling(copy, target, lookupSizeChoice(percentage)), OutOfMemoryError);
                EXPECT_EQ(target.Width(), earlier->Width());
                EXPECT_EQ(target.Height(), earlier->Height());
                EXPECT_EQ(target.hDC(), before);
            }
            tessly::testing::failNextImageAllocations(0);

            reduceByPointSampling(copy, target, lookupSizeChoice(percentage));
            PictureBox fresh(81, 33);
            reduceByPointSampling(copy, fresh, lookupSizeChoice(percentage));
            EXPECT_EQ(target.Width(), fresh.Width());
            EXPECT_EQ(target.hDC(), fresh.hDC());
        }
    }
}

} // namespace
} // namespace tessly
