// SPDX-License-Identifier: MIT
#include "processing/FaceSearch.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessly {
namespace {

// A detector of one bright patch: the box of the grey pixels above half brightness, in the grey copy's pixels.
class BrightPatchDetector final : public FaceDetector {
public:
    std::vector<FaceBox> find(const GreyCopy& grey) override
    {
        searched.emplace_back(grey.width, grey.height);
        int left = grey.width;
        int top = grey.height;
        int right = 0;
        int bottom = 0;
        for (int y = 0; y < grey.height; ++y)
            for (int x = 0; x < grey.width; ++x)
                if (grey.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(grey.width)
                                + static_cast<std::size_t>(x)]
                    > 128) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        if (left >= right)
            return {};
        return {{double(left), double(top), double(right), double(bottom)}};
    }
    std::vector<QSize> searched;
};

struct MappingCase {
    QSize picture;
    QRect patch;
    int shorterSide;
};

class FaceBoxMapping : public ::testing::TestWithParam<MappingCase> { };

// The box found in the grey copy comes back in the picture's own pixels, however the copy was scaled: to
// within half a grey pixel's span of the patch's true edges, where a grey pixel turns more white than black.
// The tilted searches find the same patch again, and it stays one face.
TEST_P(FaceBoxMapping, BoxesComeBackInThePicturesPixels)
{
    const MappingCase& c = GetParam();
    QImage image(c.picture, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = c.patch.top(); y <= c.patch.bottom(); ++y)
        for (int x = c.patch.left(); x <= c.patch.right(); ++x)
            image.setPixel(x, y, 0xffffffffu);
    BrightPatchDetector detector;
    const std::vector<FaceBox> found = findFaceBoxes(DeviceContext(image), detector, c.shorterSide);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].tilt, 0);
    const QSize expectedGrey = detectionSize(c.picture.width(), c.picture.height(), c.shorterSide);
    ASSERT_EQ(detector.searched.size(), 1 + std::size(kTiltedSearches));
    EXPECT_EQ(detector.searched[0], expectedGrey);
    EXPECT_EQ(std::min(expectedGrey.width(), expectedGrey.height()),
              std::min<int>(c.shorterSide, int(std::lround(std::min(c.picture.width(), c.picture.height())
                                                           * kMaxDetectionEnlargement))));
    const double spanX = std::max(1.0, double(c.picture.width()) / expectedGrey.width()) / 2 + 1e-9;
    const double spanY = std::max(1.0, double(c.picture.height()) / expectedGrey.height()) / 2 + 1e-9;
    EXPECT_NEAR(found[0].left, c.patch.left(), spanX);
    EXPECT_NEAR(found[0].right, c.patch.right() + 1, spanX);
    EXPECT_NEAR(found[0].top, c.patch.top(), spanY);
    EXPECT_NEAR(found[0].bottom, c.patch.bottom() + 1, spanY);
}

INSTANTIATE_TEST_SUITE_P(Scales, FaceBoxMapping,
                         ::testing::Values(MappingCase{{640, 480}, {301, 97, 60, 80}, 100},
                                           MappingCase{{481, 641}, {13, 400, 201, 37}, 77},
                                           MappingCase{{333, 250}, {100, 50, 33, 21}, 2000},
                                           MappingCase{{97, 61}, {1, 1, 10, 59}, 611}));

TEST(FaceRectangle, GrowsTheBoxAndCutsItToThePicture)
{
    // 30 % of the width each side, 40 % of the height above, 25 % below.
    EXPECT_EQ(coverRectangle({100, 100, 200, 200}, 640, 480), (FaceRectangle{70, 60, 230, 225}));
    // Outward to whole pixels.
    EXPECT_EQ(coverRectangle({100.5, 100.5, 110.5, 110.5}, 640, 480), (FaceRectangle{97, 96, 114, 113}));
    // Cut to the picture's last pixel, never past it.
    EXPECT_EQ(coverRectangle({-20, -5, 30, 470}, 640, 480), (FaceRectangle{0, 0, 45, 479}));
    EXPECT_EQ(coverRectangle({600, 10, 650, 60}, 640, 480), (FaceRectangle{585, 0, 639, 73}));
}

// The bright pixels of a grey copy: their count and the box around them, left and top inclusive.
struct BrightPixels {
    std::size_t count = 0;
    FaceBox box{1e9, 1e9, -1e9, -1e9};
};

BrightPixels brightPixels(const GreyCopy& grey)
{
    BrightPixels bright;
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            if (grey.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(grey.width)
                            + static_cast<std::size_t>(x)]
                > 128) {
                ++bright.count;
                bright.box = {std::min(bright.box.left, double(x)), std::min(bright.box.top, double(y)),
                              std::max(bright.box.right, x + 1.0), std::max(bright.box.bottom, y + 1.0)};
            }
    return bright;
}

// A detector of upright squares only, as the real one finds faces only near upright: a bright patch that fills
// the box around it; a tilted square fills little more than half of its box.
class UprightSquareDetector final : public FaceDetector {
public:
    std::vector<FaceBox> find(const GreyCopy& grey) override
    {
        const BrightPixels bright = brightPixels(grey);
        if (bright.count == 0)
            return {};
        const FaceBox& box = bright.box;
        const double fill = double(bright.count) / ((box.right - box.left) * (box.bottom - box.top));
        return fill > 0.85 ? std::vector<FaceBox>{box} : std::vector<FaceBox>{};
    }
};

GreyCopy blackCopy(int width, int height)
{
    return {width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 0)};
}

struct TurnCase {
    int width;
    int height;
    QRect patch;
    double degrees;
};

class TurnedCopies : public ::testing::TestWithParam<TurnCase> { };

// A patch anywhere in the copy, even by its corner, is all on the turned canvas, and a box around it there
// comes back to the patch's place, tilted the other way.
TEST_P(TurnedCopies, HoldTheWholeCopyAndTurnBackToTheSamePlace)
{
    const TurnCase& c = GetParam();
    GreyCopy grey = blackCopy(c.width, c.height);
    for (int y = c.patch.top(); y <= c.patch.bottom(); ++y)
        for (int x = c.patch.left(); x <= c.patch.right(); ++x)
            grey.pixels[std::size_t(y) * std::size_t(c.width) + std::size_t(x)] = 255;
    const GreyCopy turned = turnedCopy(grey, c.degrees);
    const BrightPixels bright = brightPixels(turned);
    const double area = double(c.patch.width()) * c.patch.height();
    EXPECT_NEAR(double(bright.count), area, area * 0.1);
    const FaceBox back = turnedBack(bright.box, QSize(grey.width, grey.height), c.degrees);
    const QPointF centre = QRectF(c.patch).center();
    EXPECT_NEAR((back.left + back.right) / 2, centre.x(), 1.0);
    EXPECT_NEAR((back.top + back.bottom) / 2, centre.y(), 1.0);
    EXPECT_EQ(back.tilt, -c.degrees);
}

INSTANTIATE_TEST_SUITE_P(
    Tilts, TurnedCopies,
    ::testing::Values(TurnCase{200, 120, {150, 10, 30, 20}, 30}, TurnCase{200, 120, {150, 10, 30, 20}, -30},
                      TurnCase{121, 301, {1, 268, 31, 31}, 30}, TurnCase{121, 301, {89, 1, 31, 12}, -30},
                      TurnCase{64, 48, {40, 30, 10, 10}, 90}, TurnCase{64, 48, {40, 30, 10, 10}, 0}));

TEST(TurnedCopies, RepeatTheEdgeBeyondTheCopy)
{
    // A hard edge where the copy ends would be an edge the detector sees.
    GreyCopy grey = blackCopy(90, 50);
    std::fill(grey.pixels.begin(), grey.pixels.end(), std::uint8_t{77});
    const GreyCopy turned = turnedCopy(grey, -30);
    EXPECT_GT(turned.width, grey.width);
    EXPECT_GT(turned.height, grey.height);
    EXPECT_TRUE(std::all_of(turned.pixels.begin(), turned.pixels.end(), [](std::uint8_t v) { return v == 77; }));
}

struct TiltedFaceCase {
    QSize picture;
    int shorterSide;
    QPoint centre;
    int side;
    double tilt;
};

class TiltedFaces : public ::testing::TestWithParam<TiltedFaceCase> { };

// A face tilted by 30 degrees, which the upright search misses, is found by a tilted one, comes back at its place
// in the picture's pixels with its tilt, and its rectangle covers all of it, also where the tilted search reads a
// smaller copy than the upright one.
TEST_P(TiltedFaces, AreFoundAtTheirPlaceAndCoveredWhole)
{
    const TiltedFaceCase& c = GetParam();
    QImage image(c.picture, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.translate(c.centre);
        painter.rotate(c.tilt);
        painter.fillRect(QRectF(-c.side / 2.0, -c.side / 2.0, c.side, c.side), Qt::white);
    }
    UprightSquareDetector detector;
    const std::vector<FaceBox> found = findFaceBoxes(DeviceContext(image), detector, c.shorterSide);
    ASSERT_EQ(found.size(), 1u);
    const FaceBox& face = found[0];
    EXPECT_EQ(face.tilt, c.tilt);
    const double pixel = std::max(1.0, double(std::min(c.picture.width(), c.picture.height())) / c.shorterSide);
    const double near = 2 * pixel * c.picture.width()
                        / tiltedSearchSize(detectionSize(c.picture.width(), c.picture.height(), c.shorterSide)).width();
    EXPECT_NEAR((face.left + face.right) / 2, c.centre.x(), near);
    EXPECT_NEAR((face.top + face.bottom) / 2, c.centre.y(), near);
    EXPECT_NEAR(face.right - face.left, c.side, 2 * near);

    const FaceRectangle cover = coverRectangle(face, image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 0 && (x < cover.left || x > cover.right || y < cover.top || y > cover.bottom))
                FAIL() << "pixel " << x << "," << y << " of the face lies outside the rectangle";
}

INSTANTIATE_TEST_SUITE_P(Tilts, TiltedFaces,
                         ::testing::Values(TiltedFaceCase{{640, 480}, 480, {400, 200}, 60, 30},
                                           TiltedFaceCase{{640, 480}, 480, {120, 400}, 50, -30},
                                           TiltedFaceCase{{3000, 2000}, 2000, {1000, 1400}, 300, -30}));

// The tilted searches cost what their canvas holds: whatever the picture's shape, no canvas passes the most, and
// each search reads a copy of its own.
TEST(TiltedSearches, StayWithinTheirPixelsForEveryShape)
{
    for (const QSize size : {QSize(6000, 4000), QSize(20000, 900), QSize(1, 5000), QSize(1, 1), QSize(97, 61)}) {
        SCOPED_TRACE(size.width());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        const std::vector<GreyCopy> copies = detectionCopies(DeviceContext(image));
        ASSERT_EQ(copies.size(), 1 + std::size(kTiltedSearches));
        EXPECT_EQ(QSize(copies[0].width, copies[0].height), detectionSize(size.width(), size.height()));
        for (std::size_t i = 1; i < copies.size(); ++i) {
            EXPECT_GT(copies[i].width, 0);
            EXPECT_GT(copies[i].height, 0);
            // Whole pixels round each side up by one at most.
            EXPECT_LE(double(copies[i].width) * copies[i].height,
                      kMaxTiltedPixels + 2 * std::sqrt(kMaxTiltedPixels) * 2 + 4);
            EXPECT_EQ(copies[i].pixels.size(), std::size_t(copies[i].width) * std::size_t(copies[i].height));
        }
    }
}

TEST(FaceRectangle, OfATiltedFaceHoldsItsGrownBoxTurned)
{
    // A face 100 wide and 200 high about (150, 200), lying on its side: the forehead's 40 % and its half height
    // (180) reach right, the chin's 25 % and half height (150) left, the sides' 30 % and half width (80) up and
    // down. Outward to whole pixels, at most a pixel further for the turn's rounding.
    const FaceBox lying{100, 100, 200, 300, 90};
    const FaceRectangle cover = coverRectangle(lying, 640, 480);
    EXPECT_EQ(cover.left, 0);
    EXPECT_NEAR(cover.right, 330, 1);
    EXPECT_GE(cover.right, 330);
    EXPECT_LE(cover.top, 120);
    EXPECT_GE(cover.top, 119);
    EXPECT_GE(cover.bottom, 280);
    EXPECT_LE(cover.bottom, 281);
}

TEST(FaceReadingOrder, RowsFromTheTopEachFromTheLeft)
{
    // Two rows of faces at slightly different heights, and a small face between the rows.
    const std::vector<FaceBox> faces = inReadingOrder({
        {300, 110, 400, 210}, // row 1, centre y 160
        {100, 120, 200, 220}, // row 1, centre y 170
        {500, 100, 600, 200}, // row 1, centre y 150
        {250, 300, 350, 400}, // row 2
        {50, 310, 150, 410},  // row 2
        {0, 235, 20, 255},    // its own row: below the first row's reach
    });
    std::vector<double> lefts;
    for (const FaceBox& face : faces)
        lefts.push_back(face.left);
    EXPECT_EQ(lefts, (std::vector<double>{100, 300, 500, 0, 50, 250}));
}

TEST(FaceMarks, StepsWrapBothWaysAndForgetEndsTheSearch)
{
    FaceMarks marks;
    EXPECT_FALSE(marks.searched());
    EXPECT_FALSE(marks.step(1).has_value());
    const FaceRectangle a{0, 0, 1, 1};
    const FaceRectangle b{2, 2, 3, 3};
    const FaceRectangle c{4, 4, 5, 5};
    marks.setFound({a, b, c});
    EXPECT_EQ(marks.step(-1), c);
    EXPECT_EQ(marks.step(1), a);
    EXPECT_EQ(marks.step(1), b);
    EXPECT_EQ(marks.step(1), c);
    EXPECT_EQ(marks.step(1), a);
    EXPECT_EQ(marks.step(-1), c);
    marks.forget();
    EXPECT_FALSE(marks.searched());
    marks.setFound({});
    EXPECT_TRUE(marks.searched());
    EXPECT_FALSE(marks.step(1).has_value());
}

} // namespace
} // namespace tessly
