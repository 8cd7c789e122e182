// SPDX-License-Identifier: MIT
#include "processing/FaceSearch.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace tessly {
namespace {

// A detector of one bright patch: the box of the grey pixels above half brightness, in the grey copy's pixels.
class BrightPatchDetector final : public FaceDetector {
public:
    std::vector<FaceBox> find(const GreyCopy& grey) override
    {
        searched = QSize(grey.width, grey.height);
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
    QSize searched;
};

struct MappingCase {
    QSize picture;
    QRect patch;
    int shorterSide;
};

class FaceBoxMapping : public ::testing::TestWithParam<MappingCase> { };

// The box found in the grey copy comes back in the picture's own pixels, however the copy was scaled: to
// within half a grey pixel's span of the patch's true edges, where a grey pixel turns more white than black.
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
    const QSize expectedGrey = detectionSize(c.picture.width(), c.picture.height(), c.shorterSide);
    EXPECT_EQ(detector.searched, expectedGrey);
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
                                           MappingCase{{97, 61}, {0, 0, 10, 61}, 611}));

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
