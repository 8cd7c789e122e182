// SPDX-License-Identifier: MIT
#include "support/FailingAllocations.h"
#include "support/Fixtures.h"
#include "surfaces/DeviceContext.h"
#include "surfaces/ImageBuffer.h"
#include "surfaces/ImageControl.h"
#include "surfaces/OffscreenImage.h"
#include "surfaces/PictureBox.h"
#include "surfaces/PixelGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tessly {
namespace {

// Checks the drawing surfaces from outside: colour words, picture boxes, image controls, images
// that share a picture's rows until written, and the mapping between device pixels and pixels.
// Most tests lay down a known pattern, change something, then compare pixels, sizes and often row
// addresses, since an address tells a shared row from a copied one. The later tests share one
// banded picture that has to stay unwritten. Where memory is to run out, a test asks for the
// failure just before the call and clears a request that may be left over, so that it cannot reach
// the next step.
constexpr Color kRed = 0x0000ff;
// A Color holds red in its lowest byte and blue in its third, while an Rgb32 word holds them the
// other way round under a top byte of ff. So 0xff0000 here is 0xff0000ff in an image.
constexpr Color kBlue = 0xff0000;

TEST(ColorWords, RoundTripAndByteOrder)
{
    EXPECT_EQ(rgb32FromColor(kRed), 0xffff0000u);
    EXPECT_EQ(rgb32FromColor(kBlue), 0xff0000ffu);
    // The word's red 12, green 34 and blue 56 come back with blue highest, and its top byte is
    // dropped.
    EXPECT_EQ(colorFromRgb32(0xff123456u), 0x563412);
    for (const Color c : {0x000000, 0xffffff, 0x123456, 0x00ff00})
        EXPECT_EQ(colorFromRgb32(rgb32FromColor(c)), c);
}

TEST(PictureBox, OuterSizeIncludesATwoPixelFrame)
{
    const PictureBox box(81, 33);
    EXPECT_EQ(box.Width(), 81.0f);
    // The frame takes two pixels on each side: 81 - 4 = 77 across and 33 - 4 = 29 down. Width()
    // keeps the outer size.
    EXPECT_EQ(box.ScaleWidth(), 77.0f);
    EXPECT_EQ(box.ScaleHeight(), 29.0f);
    EXPECT_EQ(box.hDC().size(), QSize(77, 29));
    EXPECT_EQ(box.Point(0, 0), colorFromRgb32(PictureBox::kBackWord));
}

TEST(PictureBox, PointOutsideTheDrawableAreaGivesNoPixel)
{
    PictureBox box(14, 14); // 10 x 10 drawable
    box.setPicture(StdPicture(test::patternImage(10, 10)));
    EXPECT_EQ(box.Point(9, 9), test::patternColor(9, 9));
    // A position inside is cut down to its pixel, not rounded: 9.99 reads column 9.
    EXPECT_EQ(box.Point(9.99f, 0), test::patternColor(9, 0));
    // The far edges are exclusive, so 10 is already outside. A plain cast to int would turn -0.5
    // into 0 and let it in, and it is undefined for 1e30 and NaN; the range has to be checked on
    // the real value first.
    for (const auto& [x, y] : {std::pair{10.0f, 0.0f},
                               {0.0f, 10.0f},
                               {box.ScaleWidth(), 5.0f},
                               {5.0f, box.ScaleHeight()},
                               {-0.5f, 0.0f},
                               {0.0f, -1.0f},
                               {1e30f, 0.0f},
                               {std::nanf(""), 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << x << ", " << y);
        EXPECT_EQ(box.Point(x, y), kNoPixel);
    }
}

TEST(PictureBox, PSetOutsideChangesNothingWhateverTheColour)
{
    PictureBox box(14, 14);
    box.setPicture(StdPicture(test::patternImage(10, 10)));
    // Taken once before the loops, so that a write that lands anywhere shows at once in the
    // comparison after it.
    const QImage before = test::copyPixels(box.hDC());
    // kNoPixel is tried as well because inside the area it paints black; outside it has to do as
    // little as any other colour.
    for (const Color colour : {kRed, kNoPixel}) {
        for (const auto& [x, y] :
             {std::pair{10.0f, 0.0f}, {-1.0f, 3.0f}, {3.0f, 10.0f}, {-0.01f, -0.01f}, {-2.0f, -1.0f}}) {
            SCOPED_TRACE(::testing::Message() << colour << " at " << x << ", " << y);
            box.PSet(x, y, colour);
            EXPECT_EQ(box.hDC(), before);
        }
    }

    // Writing cuts the position as reading does: (4.7, 2.2) is pixel (4, 2), and (4.5, 2.9) reads
    // the same one back.
    box.PSet(4.7f, 2.2f, kRed);
    EXPECT_EQ(box.Point(4, 2), kRed);
    EXPECT_EQ(box.Point(4.5f, 2.9f), kRed);
}

// A set of -1 inside paints black, so that nothing a cell sampled outside the picture covers stays in view;
// a read there gives black too, not -1.
TEST(PictureBox, PSetOfNoPixelInsidePaintsBlack)
{
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {9.5f, 9.99f}, {4.0f, 6.0f}}) {
        SCOPED_TRACE(::testing::Message() << x << ", " << y);
        PictureBox box(14, 14);
        box.setPicture(StdPicture(test::patternImage(10, 10)));
        box.PSet(x, y, kNoPixel);
        EXPECT_EQ(box.Point(x, y), 0x000000);
        EXPECT_EQ(box.hDC().pixel(int(x), int(y)) & 0x00ffffffu, 0u);
        // A column well away from the one written: 0 and 4 look at column 9, 9.5 looks at column
        // 0. It still has to show the pattern, so the black stayed in its own pixel.
        const int otherX = x < 5 ? 9 : 0;
        EXPECT_EQ(box.Point(float(otherX), y), test::patternColor(otherX, int(y)));
    }
}

TEST(PictureBox, DrawingDoesNotReachTheAssignedPicture)
{
    // The picture is held here as well as in the box. Its pixels have to stay as they are when the
    // box is drawn on, first through PSet and then through a row writer.
    const StdPicture picture(test::patternImage(6, 4));
    PictureBox box(10, 10);
    box.setPicture(picture);
    box.PSet(1, 1, kBlue);
    EXPECT_EQ(box.Point(1, 1), kBlue);
    EXPECT_EQ(colorFromRgb32(picture.image().pixel(1, 1)), test::patternColor(1, 1));

    PictureBox bulk(10, 10);
    bulk.setPicture(picture);
    // Rows 0 to 3, the end being exclusive. Without columns a span means the whole width.
    const PictureBox::RowSpan everyRow{0, 4};
    // The result is empty when there is no memory for the copy, so it is tested before use. The
    // pair in braces makes a list of one span from its address and a count.
    std::optional<PictureBox::RowWriter> rows = bulk.reserveRows({&everyRow, 1});
    ASSERT_TRUE(rows);
    for (int y = 0; y < 4; ++y)
        std::fill_n(rows->pixels(y, 0, 6), 6, 0xff000000u);
    EXPECT_EQ(bulk.Point(2, 2), 0);
    EXPECT_EQ(colorFromRgb32(picture.image().pixel(2, 2)), test::patternColor(2, 2));
}

TEST(ImageBuffer, OneContiguousBlockOfRgb32)
{
    const QImage large = allocateImage(1500, 700); // past the heap threshold
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.format(), QImage::Format_RGB32);
    EXPECT_EQ(large.bytesPerLine(), 1500 * 4);
    // From the first row to the last are 699 steps of 6000 bytes, with no padding and no break
    // between rows, so the image can be walked as a single run.
    EXPECT_EQ(large.constScanLine(699) - large.constScanLine(0), 699 * 1500 * 4);
    for (const auto& [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 3}})
        EXPECT_TRUE(allocateImage(w, h).isNull());
}

// A block from the system's pages, on one thread or several, never shows a picture released before it.
TEST(ImageBuffer, ALargeBlockHoldsNothingOfAReleasedPicture)
{
    // One thread below 8 MiB; four past it, in parts that are not whole rows.
    for (const auto& [w, h] : {std::pair{1500, 700}, {2048, 1100}, {3001, 997}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        {
            // The inner block releases this image before the next is made, so that the allocator
            // has the chance to hand the same memory out again. No byte of the fill is zero, so
            // any remnant would show.
            QImage earlier = allocateImage(w, h);
            ASSERT_FALSE(earlier.isNull());
            earlier.fill(0xff123456u);
        }
        const QImage later = allocateImage(w, h);
        ASSERT_FALSE(later.isNull());
        const auto* words = reinterpret_cast<const std::uint32_t*>(later.constBits());
        const std::size_t count = std::size_t(w) * std::size_t(h);
        // Every word has to be zero, not just most. The cast gives both sides the signed type that
        // std::count returns.
        EXPECT_EQ(std::count(words, words + count, 0u), static_cast<std::ptrdiff_t>(count));
    }
}

TEST(ImageBuffer, TellsWhetherAPictureFitsWithoutHavingIt)
{
    EXPECT_TRUE(imageFits(1500, 700));
    EXPECT_TRUE(imageFits(3, 3));
    for (const auto& [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 3}})
        EXPECT_FALSE(imageFits(w, h));
    // Four exbibytes: no system has them, and asking makes nothing resident.
    EXPECT_FALSE(imageFits(1 << 30, 1 << 30));
    // A failure asked for by a test is met here as by an allocation.
    tessly::testing::failNextImageAllocations(1);
    // This call uses up the one failure asked for, so the same question just after it is answered
    // truthfully.
    EXPECT_FALSE(imageFits(3, 3));
    EXPECT_TRUE(imageFits(3, 3));
}

TEST(PictureBox, AssigningAPictureGivesItsSizeAgain)
{
    PictureBox box(81, 33);
    // The picture's size wins over the one the box was made with: 20 x 12 drawable, hence 24 x 16
    // outside.
    box.setPicture(StdPicture(test::patternImage(20, 12)));
    EXPECT_EQ(box.ScaleWidth(), 20.0f);
    EXPECT_EQ(box.Width(), 24.0f);
    box.setSize(100, 7);
    EXPECT_EQ(box.ScaleWidth(), 96.0f);
    EXPECT_EQ(box.ScaleHeight(), 3.0f);
    // An equal picture set again still resizes the box. Were the assignment skipped as no change,
    // the box would keep the 96 x 3 that setSize left.
    box.setPicture(StdPicture(test::patternImage(20, 12)));
    EXPECT_EQ(box.ScaleWidth(), 20.0f);
    EXPECT_EQ(box.ScaleHeight(), 12.0f);
    EXPECT_EQ(box.Height(), 16.0f);
    EXPECT_EQ(box.hDC().size(), QSize(20, 12));
}

TEST(PictureBox, ResizingClearsToTheBackColour)
{
    PictureBox box(10, 10);
    box.setPicture(StdPicture(test::patternImage(6, 6)));
    box.setSize(12, 8); // 8 x 4 drawable
    EXPECT_EQ(box.hDC().size(), QSize(8, 4));
    // (5, 3) lay inside the old 6 x 6 picture as well, so the back colour here proves that the old
    // pixels were cleared and not carried over.
    EXPECT_EQ(box.Point(5, 3), colorFromRgb32(PictureBox::kBackWord));
    EXPECT_EQ(box.Point(0, 4), kNoPixel);

    // A real size that keeps the whole pixels keeps the image too.
    box.PSet(7, 3, kRed);
    // Outside 11.5 x 7.5 leaves 7.5 x 3.5 drawable, which still needs 8 x 4 whole pixels. The
    // image is the same size, so the red pixel stays, and (7, 3) is still within the cut edges.
    box.setSize(11.5f, 7.5f);
    EXPECT_EQ(box.Point(7, 3), kRed);
}

TEST(PictureBox, FractionalSizesFollowOneRule)
{
    // An outer 10.769231 leaves 6.769231 drawable: seven whole pixels, the last cut at 6.769231.
    PictureBox box(10.769231f, 3.5f);
    // 3.5 less the frame's 4 would be -0.5; the drawable height stops at 0 instead of going
    // negative.
    EXPECT_EQ(box.ScaleHeight(), 0.0f);
    // The product is tested because one side of zero is enough for an image without pixels,
    // whatever the other side says.
    EXPECT_EQ(box.hDC().width() * box.hDC().height(), 0);
    EXPECT_EQ(box.Point(0, 0), kNoPixel);

    box.setSize(10.769231f, 10.769231f);
    EXPECT_EQ(box.hDC().size(), QSize(7, 7));
    box.PSet(6.5f, 6.5f, kRed);
    EXPECT_EQ(box.Point(6, 6), kRed);
    // The two reads lie just inside and just outside 6.769231. Both fall in whole pixel 6, so it
    // is the real edge that decides and not the image's width.
    EXPECT_EQ(box.Point(6.7692f, 0), colorFromRgb32(PictureBox::kBackWord));
    EXPECT_EQ(box.Point(6.7693f, 0), kNoPixel);
    box.PSet(6.77f, 6.0f, kBlue); // beyond the drawable edge although inside the last whole pixel
    EXPECT_EQ(box.Point(6, 6), kRed);
}

TEST(PictureBox, TellsItsObserverAboutChanges)
{
    PictureBox box(20, 20);
    int geometry = 0;
    int pixels = 0;
    // Anything that is not a Geometry change is counted under pixels, so a notification of either
    // kind cannot go unnoticed.
    box.setObserver([&](PictureBox::Change change) { ++(change == PictureBox::Change::Geometry ? geometry : pixels); });
    box.PSet(1, 1, kRed);
    box.PSet(100, 1, kRed);
    box.setSize(30, box.Height());
    // Of the two sets only the one inside tells. The resize clears the image too, yet it counts as
    // one Geometry change and adds nothing here.
    EXPECT_EQ(pixels, 1);
    EXPECT_EQ(geometry, 1);
}

TEST(PictureBox, TellsItsObserverWhichPixelsChanged)
{
    PictureBox box(20, 14); // 16 x 10 drawable
    std::vector<QRect> areas;
    // The area is read during the call, while it describes the change being told.
    box.setObserver([&](PictureBox::Change) { areas.push_back(box.changedArea()); });
    box.PSet(3.5f, 7.2f, kRed);
    box.setSize(30, 14);
    {
        // The block ends the writer's life before the areas are compared, because it is on its end
        // that the writer tells what was changed.
        const PictureBox::RowSpan span{2, 6};
        std::optional<PictureBox::RowWriter> rows = box.reserveRows({&span, 1});
        ASSERT_TRUE(rows);
        *rows->pixels(2, 20, 21) = 0xff000000u;
        rows->changed(QRect(20, 2, 1, 1));
        *rows->pixels(5, 4, 5) = 0xff000000u;
        rows->changed(QRect(4, 5, 1, 1));
        EXPECT_EQ(areas.size(), 2u) << "the writer tells of its pixels only as it goes";
    }
    {
        const PictureBox::RowSpan span{0, 10};
        // A writer that wrote nothing tells nothing.
        ASSERT_TRUE(box.reserveRows({&span, 1}));
    }
    // The set at (3.5, 7.2) gives one pixel, and the resize gives the whole 26 x 10. The writer's
    // two pixels, (20, 2) and (4, 5), come as the one rectangle around both: columns 4 to 20 are
    // 17 wide and rows 2 to 5 are 4 high. The writer that changed nothing adds no entry.
    EXPECT_EQ(areas, (std::vector<QRect>{QRect(3, 7, 1, 1), QRect(0, 0, 26, 10), QRect(4, 2, 17, 4)}));
}

TEST(ImageControl, StretchOffTakesThePicturesSizePlusFrame)
{
    ImageControl image(500, 400, true);
    image.setPicture(StdPicture(test::patternImage(300, 200)));
    // This frame is one pixel on each side, so 300 becomes 302, unlike the picture box, which adds
    // four. Stretch is off unless it is set.
    EXPECT_EQ(image.Width(), 302.0f);
    EXPECT_EQ(image.Height(), 202.0f);

    ImageControl unframed(70, 32, false);
    unframed.setPicture(StdPicture(test::patternImage(30, 20)));
    EXPECT_EQ(unframed.Width(), 30.0f);
}

TEST(ImageControl, StretchOnKeepsTheControlsSize)
{
    ImageControl image(500, 400, true);
    image.setStretch(true);
    image.setPicture(StdPicture(test::patternImage(300, 200)));
    EXPECT_EQ(image.Width(), 500.0f);
    EXPECT_EQ(image.Height(), 400.0f);
    EXPECT_NE(image.Picture().Handle(), 0);

    // The size follows the picture when one is assigned with stretch off: 30 + 2 = 32, whatever
    // size the control kept until then.
    image.setStretch(false);
    image.setPicture(StdPicture(test::patternImage(30, 20)));
    EXPECT_EQ(image.Width(), 32.0f);
}

TEST(StdPicture, HandleIsZeroOnlyWithoutAPicture)
{
    EXPECT_EQ(StdPicture().Handle(), 0);
    // An image without pixels counts as no picture, just like a default StdPicture.
    EXPECT_EQ(StdPicture(QImage()).Handle(), 0);
    const StdPicture loaded(test::patternImage(2, 2));
    EXPECT_NE(loaded.Handle(), 0);
    EXPECT_EQ(loaded.image().format(), QImage::Format_RGB32);

    QImage indexed(4, 4, QImage::Format_Indexed8);
    // The table's single entry is the colour of every pixel once the image is filled with index 0.
    // StdPicture turns it into Rgb32, and red 10, green 20, blue 30 reads as the Color 0x1e140a.
    indexed.setColorTable({qRgb(10, 20, 30)});
    indexed.fill(0);
    EXPECT_EQ(colorFromRgb32(StdPicture(indexed).image().pixel(3, 3)), 0x1e140a);
}

} // namespace
} // namespace tessly

namespace tessly {
namespace {

// 2000-pixel rows are 8000 bytes: a 400-row picture spans many bands, each far shorter than 100 rows.
constexpr int kBandedWidth = 2000;
constexpr int kBandedHeight = 400;

const QImage& bandedPicture()
{
    // Built on first use and kept until the program ends, so its rows have the same addresses in
    // every test. It passes through StdPicture to have the format the surfaces share.
    static const QImage picture = StdPicture(test::patternImage(kBandedWidth, kBandedHeight)).image();
    return picture;
}

const std::uint32_t* pictureRow(int y)
{
    // constScanLine leaves the image's memory where it is. The non-const scanLine could detach it,
    // and every address comparison would then be against the wrong block.
    return reinterpret_cast<const std::uint32_t*>(bandedPicture().constScanLine(y));
}

// Compares colours where copiedRow compares addresses: a copied row has to differ in the second
// and agree in the first.
bool sameRow(const std::uint32_t* a, const std::uint32_t* b, int width) { return std::equal(a, a + width, b); }

// Whether row y of `image` has been copied out of the banded picture it shares.
bool copiedRow(const OffscreenImage& image, int y) { return image.view().rowInPlace(y) != pictureRow(y); }

struct OwnCase {
    const char* name;
    // May be empty, reversed, overlapping or reach past the picture, as the cases below do; a span
    // that holds no row of the picture has to reserve nothing.
    std::vector<OffscreenImage::RowSpan> spans;
    std::vector<int> staysShared; ///< rows far enough from every span to keep the picture's memory
};

// gtest finds this by the argument's type, so it has to stand in the same namespace as OwnCase.
// Without it a failure would print the case as raw bytes.
void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }

class OwningRows : public ::testing::TestWithParam<OwnCase> { };

TEST_P(OwningRows, CopiesTheBandsAskedForAndSharesTheRest)
{
    const OwnCase& c = GetParam();
    OffscreenImage image = OffscreenImage::sharing(bandedPicture());
    for (int y = 0; y < kBandedHeight; ++y)
        ASSERT_EQ(image.view().rowInPlace(y), pictureRow(y)) << "row " << y << " before";
    // Reserving secures the memory and leaves the pixels where they are; the first loop below
    // depends on both.
    std::optional<OffscreenImage::RowWriter> rows = image.reserveRows(c.spans);
    ASSERT_TRUE(rows);
    for (int y = 0; y < kBandedHeight; ++y) {
        SCOPED_TRACE(::testing::Message() << "row " << y);
        // Half-open, like the spans: {200, 100} matches no row, since none is both from 200 on and
        // below 100.
        const bool asked = std::any_of(c.spans.begin(), c.spans.end(),
                                       [y](const OffscreenImage::RowSpan& s) { return y >= s.first && y < s.end; });
        // Tested in one direction only, because whole bands are reserved and rows next to a span
        // may come with it.
        if (asked) {
            ASSERT_TRUE(image.rowReserved(y));
        }
        // A band is copied when it is first written; until then it reads the picture.
        ASSERT_FALSE(copiedRow(image, y));
    }
    for (int y = 0; y < kBandedHeight; ++y) {
        SCOPED_TRACE(::testing::Message() << "row " << y);
        if (image.rowReserved(y)) {
            // Asking the writer for a row is what copies its band. The view then has to read the
            // copy, while unreserved rows still read the picture.
            ASSERT_NE(rows->pixels(y, 0, kBandedWidth), pictureRow(y));
            ASSERT_TRUE(copiedRow(image, y));
        } else {
            ASSERT_FALSE(copiedRow(image, y));
        }
        // Nothing was painted, so copied or not, each row still has the picture's colours. This
        // fails if a band is handed out before its contents are copied into it.
        ASSERT_TRUE(sameRow(image.view().rowInPlace(y), pictureRow(y), kBandedWidth));
    }
    for (const int y : c.staysShared)
        EXPECT_FALSE(image.rowReserved(y)) << "row " << y;
}

// The spans lie at the edges, past them, over each other and the wrong way round. The rows listed
// as shared are far from any span, such as 180 between 60 and 300, so the exact band height does
// not matter. The generator's names become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Spans, OwningRows,
    ::testing::Values(OwnCase{"OneRow", {{200, 201}}, {0, 399}}, OwnCase{"FirstRow", {{0, 1}}, {200, 399}},
                      OwnCase{"LastRow", {{399, 400}}, {0, 200}},
                      OwnCase{"ReachingAboveTheTop", {{-50, 3}}, {200, 399}},
                      OwnCase{"ReachingBelowTheBottom", {{390, 900}}, {0, 200}},
                      OwnCase{"TwoApart", {{50, 60}, {300, 310}}, {0, 180, 399}},
                      OwnCase{"Overlapping", {{100, 150}, {120, 170}, {100, 101}}, {0, 399}},
                      OwnCase{"EmptyAndReversed", {{10, 10}, {200, 100}, {-5, -1}, {400, 410}}, {0, 10, 150, 399}},
                      OwnCase{"Everything", {{0, kBandedHeight}}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(OffscreenImage, WritingReachesNeitherThePictureNorAnotherImageSharingIt)
{
    // A deep copy for the last line, which looks for any write that went through to the shared
    // picture.
    const QImage original = bandedPicture().copy();
    OffscreenImage image = OffscreenImage::sharing(bandedPicture());
    OffscreenImage other = OffscreenImage::sharing(bandedPicture());
    const OffscreenImage::RowSpan span{200, 201};
    // Both images reserve the same row of the same picture, so each needs a copy of its own. The
    // second writer then also writes row 0, which was never reserved: the writer gets the memory
    // for it on demand.
    std::optional<OffscreenImage::RowWriter> rows = image.reserveRows({&span, 1});
    std::optional<OffscreenImage::RowWriter> otherRows = other.reserveRows({&span, 1});
    ASSERT_TRUE(rows && otherRows);
    *rows->pixels(200, 7, 8) = 0xff102030u;
    *otherRows->pixels(200, 7, 8) = 0xff405060u;
    *otherRows->pixels(0, 0, 1) = 0xff708090u;

    EXPECT_EQ(image.view().pixel(7, 200), 0xff102030u);
    EXPECT_EQ(other.view().pixel(7, 200), 0xff405060u);
    EXPECT_EQ(image.view().rowInPlace(0), pictureRow(0));
    EXPECT_EQ(other.view().pixel(0, 0), 0xff708090u);
    EXPECT_EQ(bandedPicture(), original);
}

// A blank image fills one band and every band reads it; a write lands in the row written alone, never in
// the rows of other bands that read the same memory.
TEST(OffscreenImage, AFilledImageSharesOneBandAndAWriteReachesOnlyItsRow)
{
    std::optional<OffscreenImage> image = OffscreenImage::filled(kBandedWidth, kBandedHeight, 0xfff0f0f0u);
    ASSERT_TRUE(image);
    const DeviceContext blank = image->view();
    std::set<const std::uint32_t*> rowsInMemory;
    for (int y = 0; y < kBandedHeight; ++y)
        rowsInMemory.insert(blank.rowInPlace(y));
    // The 400 rows have to come from fewer than 100 addresses, which is only possible if bands
    // read the same memory.
    EXPECT_LT(rowsInMemory.size(), std::size_t(kBandedHeight) / 4) << "more than one band's rows are held";
    // Row 0 only, and of it columns 10 to 19; the write goes to column 15.
    const OffscreenImage::RowSpan span{0, 1, 10, 20};
    std::optional<OffscreenImage::RowWriter> rows = image->reserveRows({&span, 1});
    ASSERT_TRUE(rows);
    *rows->pixels(0, 15, 16) = 0xff000000u;
    // A row that lies in more than one place is put together here, so it needs room for the full
    // width.
    std::vector<std::uint32_t> scratch(kBandedWidth);
    for (int y = 0; y < kBandedHeight; ++y) {
        const std::uint32_t* row = image->view().row(y, scratch.data());
        for (int x = 0; x < kBandedWidth; ++x)
            ASSERT_EQ(row[x], x == 15 && y == 0 ? 0xff000000u : 0xfff0f0f0u) << x << ", " << y;
    }

    testing::failNextImageAllocations(1);
    EXPECT_FALSE(OffscreenImage::filled(30, 20, 0).has_value());
    testing::failNextImageAllocations(0);
    // A size without pixels is no failure: the result holds a null image. An empty result is kept
    // for want of memory, as two lines above.
    EXPECT_TRUE(OffscreenImage::filled(0, 20, 0)->isNull());
}

// Columns of one span, as a mosaic over part of the width asks for them: each band it crosses copies those
// columns, widened to whole 64-byte lines, and reads the rest from the picture; what it shows is the
// picture with the writes over it, however it is read.
TEST(OffscreenImage, ASpanOfSomeColumnsCopiesOnlyThoseColumns)
{
    const QImage original = bandedPicture().copy();
    OffscreenImage image = OffscreenImage::sharing(bandedPicture());
    // The expected picture, painted with ordinary image calls alongside the writer, so that each
    // later state can be compared in full.
    QImage expected = original.copy();
    // Paints the same columns through the writer and into the expected picture. The writer comes
    // by reference because a new one is put into the same variable further down.
    const auto write
        = [&](std::optional<OffscreenImage::RowWriter>& rows, int y, int left, int right, std::uint32_t word) {
              std::fill_n(rows->pixels(y, left, right), right - left, word);
              for (int x = left; x < right; ++x)
                  reinterpret_cast<std::uint32_t*>(expected.scanLine(y))[x] = word;
          };
    const auto shows = [&](const DeviceContext& dc) {
        std::vector<std::uint32_t> scratch(kBandedWidth);
        for (int y = 0; y < kBandedHeight; ++y) {
            const auto* want = reinterpret_cast<const std::uint32_t*>(expected.constScanLine(y));
            if (!sameRow(dc.row(y, scratch.data()), want, kBandedWidth))
                return ::testing::AssertionFailure() << "row " << y;
            // Besides whole rows, single pixels are read on both sides of the seams: 95 and 96,
            // 1103 and 1104, and 1599 as the last column of the second span.
            for (const int x : {0, 95, 96, 100, 1103, 1104, 1599, 1999})
                if (dc.pixel(x, y) != want[x])
                    return ::testing::AssertionFailure() << "pixel " << x << ", " << y;
        }
        return ::testing::AssertionSuccess();
    };

    const OffscreenImage::RowSpan cells{150, 250, 100, 1100};
    std::optional<OffscreenImage::RowWriter> rows = image.reserveRows({&cells, 1});
    ASSERT_TRUE(rows);
    // A 64-byte line holds 16 pixels. Column 100 is widened down to 96 and 1100 up to 1104, both
    // multiples of 16; column 95 is outside, and so is the row as a whole.
    EXPECT_TRUE(image.rowReserved(150, 96, 1104));
    EXPECT_FALSE(image.rowReserved(150, 95, 1104));
    EXPECT_FALSE(image.rowReserved(150));
    // Each row gets a word with its own number in it, so a row that landed in another's place
    // would be seen.
    for (int y = 150; y < 250; ++y)
        write(rows, y, 100, 1100, 0xff000000u | std::uint32_t(y));
    const DeviceContext painted = image.view();
    EXPECT_TRUE(shows(painted));
    for (int y = 0; y < kBandedHeight; ++y) {
        SCOPED_TRACE(::testing::Message() << "row " << y);
        const std::vector<DeviceContext::Piece> pieces = painted.pieces(QRect(0, y, kBandedWidth, 1));
        // Rows outside the span's bands are still one run in the picture's own memory.
        if (!image.rowReserved(y, 100, 1100)) {
            ASSERT_EQ(pieces.size(), 1u);
            ASSERT_EQ(painted.rowInPlace(y), pictureRow(y));
            continue;
        }
        // The picture to the left, the copy of the lines painted, the picture to the right.
        ASSERT_EQ(painted.rowInPlace(y), nullptr);
        // 96 + 1008 + 896 = 2000: the three pieces cover the row without overlap. The outer two
        // still point into the picture.
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_EQ(pieces[0].area, QRect(0, y, 96, 1));
        EXPECT_EQ(pieces[0].first, reinterpret_cast<const uchar*>(pictureRow(y)));
        EXPECT_EQ(pieces[1].area, QRect(96, y, 1008, 1));
        EXPECT_EQ(pieces[2].area, QRect(1104, y, 896, 1));
        EXPECT_EQ(pieces[2].first, reinterpret_cast<const uchar*>(pictureRow(y) + 1104));
    }

    // Wider columns later: the copy grows to hold both, and keeps what was written.
    const OffscreenImage::RowSpan more{200, 300, 1500, 1600};
    rows = image.reserveRows({&more, 1});
    ASSERT_TRUE(rows);
    // Row 210 lies in both spans. Its copy is now one run from 96 to 1600, including columns 1104
    // to 1499 that nobody asked for; these still have to show the picture, which the full
    // comparison below checks.
    EXPECT_TRUE(image.rowReserved(210, 96, 1600));
    for (int y = 200; y < 300; ++y)
        write(rows, y, 1500, 1600, 0xff00ff00u);
    EXPECT_TRUE(shows(image.view()));

    // Every column at last: the band is one run again, of its own.
    const OffscreenImage::RowSpan all{220, 221};
    rows = image.reserveRows({&all, 1});
    ASSERT_TRUE(rows);
    write(rows, 220, 0, kBandedWidth, 0xff0000ffu);
    // rowInPlace gives null for a row in several pieces, so an address here means that the band
    // lies in one run again; the next line makes sure that it is not the picture's.
    EXPECT_NE(image.view().rowInPlace(220), nullptr);
    EXPECT_NE(image.view().rowInPlace(220), pictureRow(220));
    EXPECT_TRUE(shows(image.view()));
    EXPECT_EQ(bandedPicture(), original);
}

TEST(OffscreenImage, WithoutMemoryNothingChanges)
{
    testing::failNextImageAllocations(1);
    EXPECT_FALSE(OffscreenImage::allocate(30, 20).has_value());
    EXPECT_TRUE(OffscreenImage::allocate(30, 20).has_value());

    OffscreenImage image = OffscreenImage::sharing(bandedPicture());
    const OffscreenImage::RowSpan spans[] = {{10, 20}, {300, 350}};
    testing::failNextImageAllocations(1);
    EXPECT_FALSE(image.reserveRows(spans));
    // Reserving is all or nothing: with one failure, neither the first span nor the second is left
    // reserved.
    for (int y = 0; y < kBandedHeight; ++y) {
        ASSERT_FALSE(image.rowReserved(y)) << y;
        ASSERT_EQ(image.view().rowInPlace(y), pictureRow(y)) << y;
    }
    // The writer is dropped at once, but the reservation belongs to the image and outlasts it.
    ASSERT_TRUE(image.reserveRows(spans));
    // Rows reserved already need no memory.
    testing::failNextImageAllocations(1);
    EXPECT_TRUE(image.reserveRows(spans));
    // The failure was not used up, since no memory was asked for. Left standing, it would hit the
    // reservation below.
    testing::failNextImageAllocations(0);

    // A write past the columns reserved needs memory for them first; without it the writer refuses, and
    // the picture it shares is never written instead.
    const OffscreenImage::RowSpan someColumns{100, 110, 0, 64};
    std::optional<OffscreenImage::RowWriter> rows = image.reserveRows({&someColumns, 1});
    ASSERT_TRUE(rows);
    testing::failNextImageAllocations(1);
    // Columns 64 to 69 are past the 64 reserved. pixels() returns a plain pointer and has no empty
    // result to give, so it throws.
    EXPECT_THROW((void)rows->pixels(100, 60, 70), std::bad_alloc);
    testing::failNextImageAllocations(0);
    EXPECT_EQ(image.view().rowInPlace(100), pictureRow(100));
    EXPECT_FALSE(image.rowReserved(100, 60, 70));
    EXPECT_TRUE(image.view() == bandedPicture());
}

TEST(DeviceContext, ShowsRgb32ImagesOnly)
{
    const QImage pattern = test::patternImage(5, 3);
    const DeviceContext dc = pattern;
    EXPECT_EQ(dc.size(), QSize(5, 3));
    EXPECT_EQ(dc.rowInPlace(2), reinterpret_cast<const std::uint32_t*>(pattern.constScanLine(2)));
    EXPECT_TRUE(dc.everyRowInPlace());
    // The area is clipped to the image: from -3 to column 0, and down to the two rows that are
    // left.
    const std::vector<DeviceContext::Piece> pieces = dc.pieces(QRect(-3, 1, 100, 100));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].area, QRect(0, 1, 5, 2));
    EXPECT_EQ(pieces[0].first, pattern.constScanLine(1));
    EXPECT_TRUE(dc.pieces(QRect(5, 0, 3, 3)).empty());
    // ARGB32 has words of the same size but is refused too, as its top byte would mean
    // transparency.
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(DeviceContext(QImage(4, 4, format)).isNull());
    }
    EXPECT_TRUE(DeviceContext(QImage()).isNull());
}

TEST(DeviceContext, EqualMeansSameSizeAndColours)
{
    const QImage pattern = test::patternImage(6, 4);
    QImage otherTopByte = pattern.copy();
    // Changes only the unused top byte of the last pixel, which must not count. The other copy
    // differs there in a single bit of green, so a comparison that stops early would miss it.
    reinterpret_cast<std::uint32_t*>(otherTopByte.scanLine(3))[5] &= 0x00ffffffu;
    QImage otherColour = pattern.copy();
    reinterpret_cast<std::uint32_t*>(otherColour.scanLine(3))[5] ^= 0x000100u;
    EXPECT_TRUE(DeviceContext(pattern) == DeviceContext(otherTopByte));
    EXPECT_FALSE(DeviceContext(pattern) == DeviceContext(otherColour));
    EXPECT_FALSE(DeviceContext(pattern) == DeviceContext(test::patternImage(6, 3)));
    EXPECT_FALSE(DeviceContext(pattern) == DeviceContext());
    EXPECT_TRUE(DeviceContext() == DeviceContext(QImage()));
}

// Pieces cover each pixel of the area once, and hold what the image shows there: runs of shared rows and
// of copied ones apart, a band with a patch in three.
TEST(DeviceContext, PiecesCoverTheAreaOnceAsThePixelsLie)
{
    OffscreenImage image = OffscreenImage::sharing(bandedPicture());
    EXPECT_EQ(image.view().pieces(QRect(0, 0, kBandedWidth, kBandedHeight)).size(), 1u);
    // One band copied over its full width and one with a patch of some columns, so that both kinds
    // of seam occur in one image.
    const OffscreenImage::RowSpan spans[] = {{200, 201}, {300, 301, 500, 600}};
    std::optional<OffscreenImage::RowWriter> writer = image.reserveRows(spans);
    ASSERT_TRUE(writer);
    *writer->pixels(200, 3, 4) = 0xff010101u;
    *writer->pixels(300, 550, 551) = 0xff020202u;
    const DeviceContext dc = image.view();
    EXPECT_FALSE(dc.everyRowInPlace());
    for (const QRect& area :
         {QRect(0, 0, kBandedWidth, kBandedHeight), QRect(520, 150, 700, 200), QRect(0, 300, 10, 1)}) {
        SCOPED_TRACE(::testing::Message() << area.x() << ", " << area.y() << ", " << area.width());
        // One counter for each pixel, counted from the area's own corner. A gap leaves a 0 and an
        // overlap a 2.
        std::vector<int> covered(std::size_t(area.width()) * std::size_t(area.height()), 0);
        for (const DeviceContext::Piece& piece : dc.pieces(area)) {
            ASSERT_TRUE(area.contains(piece.area));
            // bottom() and right() of a QRect are the last row and column inside it, hence <= here
            // and not <.
            for (int y = piece.area.top(); y <= piece.area.bottom(); ++y) {
                const auto* pixels = reinterpret_cast<const std::uint32_t*>(
                    piece.first + qsizetype(y - piece.area.top()) * piece.bytesPerLine);
                for (int x = piece.area.left(); x <= piece.area.right(); ++x) {
                    ++covered[std::size_t(y - area.top()) * std::size_t(area.width()) + std::size_t(x - area.left())];
                    ASSERT_EQ(pixels[x - piece.area.left()], dc.pixel(x, y)) << x << ", " << y;
                }
            }
        }
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }));
    }
    EXPECT_EQ(dc.pixel(3, 200), 0xff010101u);
    EXPECT_EQ(dc.pixel(550, 300), 0xff020202u);
    EXPECT_GT(dc.pieces(QRect(0, 0, kBandedWidth, kBandedHeight)).size(), 3u);
}

TEST(PictureBox, WithoutMemoryAResizeOrASetChangesNothing)
{
    PictureBox box(0, 0);
    box.setPicture(StdPicture(bandedPicture()));
    const float width = box.Width();
    const float height = box.Height();

    testing::failNextImageAllocations(1);
    // The three calls report the same lack in two ways: this one by an empty result, setSize and
    // PSet by throwing. Each uses up one failure, so it is asked for again every time.
    EXPECT_FALSE(box.resizeForOverwrite(300, 200).has_value());
    testing::failNextImageAllocations(1);
    EXPECT_THROW(box.setSize(300, 200), std::bad_alloc);
    testing::failNextImageAllocations(1);
    // Row 250 is still the picture's own, so even one pixel needs a copy of its band first.
    // Painting without it would change the shared picture.
    EXPECT_THROW(box.PSet(5, 250, 0x123456), std::bad_alloc);
    testing::failNextImageAllocations(0);

    EXPECT_EQ(box.Width(), width);
    EXPECT_EQ(box.Height(), height);
    EXPECT_TRUE(box.hDC() == bandedPicture());
    // The same address, not only the same colours: the failed set left no copy behind.
    EXPECT_EQ(box.hDC().rowInPlace(250), pictureRow(250));

    ASSERT_TRUE(box.resizeForOverwrite(300, 200));
    EXPECT_EQ(box.hDC().size(), QSize(296, 196));
    EXPECT_EQ(box.ScaleWidth(), 296.0f);
}

// Scales of laptops' displays and uneven ones, with the drawable area starting on a device pixel's edge,
// in its middle or anywhere.
struct DeviceAxisCase {
    // Device pixels to one pixel. None of the cases goes below 1, so each pixel has at least one
    // device pixel.
    double scale;
    // The device position at which pixel 0 begins.
    double origin;
};

void PrintTo(const DeviceAxisCase& c, std::ostream* out) { *out << "scale " << c.scale << " from " << c.origin; }

class DeviceAxisTest : public ::testing::TestWithParam<DeviceAxisCase> { };

// Every device pixel shows one pixel, the pixels follow each other without a gap, each on floor(scale) or
// ceil(scale) device pixels, and firstDevicePixel() agrees with pixelOn() everywhere.
TEST_P(DeviceAxisTest, TilesTheDevicePixelsWithoutAGap)
{
    const auto [scale, origin] = GetParam();
    // The axis takes the origin first, the other way round from the test case.
    const DeviceAxis axis{origin, scale};
    // Starts below zero to cover pixels left of the area, where cutting towards zero would differ
    // from rounding down.
    for (int pixel = -3; pixel < 600; ++pixel) {
        SCOPED_TRACE(pixel);
        const auto [first, end] = axis.devicePixels(pixel, pixel + 1);
        const int length = end - first;
        // At 1.25 a pixel has one or two device pixels, at 2.25 two or three, and at a whole scale
        // always the same number.
        ASSERT_TRUE(length == int(std::floor(scale)) || length == int(std::ceil(scale))) << length;
        for (int device = first; device < end; ++device)
            ASSERT_EQ(axis.pixelOn(device), pixel) << device;
        // The device pixel before the first belongs to the pixel before, and the next pixel starts
        // where this one ends; together these rule out gaps and overlaps.
        ASSERT_EQ(axis.pixelOn(first - 1), pixel - 1);
        ASSERT_EQ(axis.firstDevicePixel(pixel + 1), end);
    }
}

// The device pixel that the window system reported comes back from the position a toolkit makes of it by
// dividing by the scale, whatever the rounding of that division.
TEST_P(DeviceAxisTest, TheDevicePixelUnderAReportedPositionIsThatPixel)
{
    const double scale = GetParam().scale;
    // Dividing and multiplying again can land just below the whole number, and plain rounding down
    // would then name the device pixel before it.
    for (int device = -50; device < 5000; ++device)
        ASSERT_EQ(devicePixelUnder(device / scale, scale), device) << device;
    // Anywhere inside a device pixel is that pixel.
    EXPECT_EQ(devicePixelUnder((10 + 0.99) / scale, scale), 10);
    // Half-way in is still pixel 10: the position is not rounded to the nearest.
    EXPECT_EQ(devicePixelUnder((10 + 0.5) / scale, scale), 10);
}

// The origins include whole, half and arbitrary positions, and scales such as 1.1 and 4/3 have no
// exact binary value. The tests are named by index because a test name cannot hold a decimal
// point.
INSTANTIATE_TEST_SUITE_P(Scales, DeviceAxisTest,
                         ::testing::Values(DeviceAxisCase{1, 0}, DeviceAxisCase{1, 172}, DeviceAxisCase{1.25, 2.5},
                                           DeviceAxisCase{1.25, 172.5}, DeviceAxisCase{1.5, 3},
                                           DeviceAxisCase{1.5, 207}, DeviceAxisCase{1.75, 3.5},
                                           DeviceAxisCase{1.75, 241.5}, DeviceAxisCase{2, 4}, DeviceAxisCase{1.1, 2.2},
                                           DeviceAxisCase{4.0 / 3, 184.0 / 3}, DeviceAxisCase{2.25, 0.3},
                                           DeviceAxisCase{3, 6}),
                         [](const auto& test) { return "Case" + std::to_string(test.index); });

// At 100 % a device pixel is the pixel itself, moved by the area's place.
TEST(DeviceAxis, AtOneToOneADevicePixelIsThePixel)
{
    // Device pixel 138 shows pixel 0, and those before the area give negative pixels, down to -138
    // at device pixel 0.
    const DeviceAxis axis{138, 1};
    for (int device = 0; device < 1000; ++device)
        EXPECT_EQ(axis.pixelOn(device), device - 138);
}

} // namespace
} // namespace tessly
