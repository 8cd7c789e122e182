// SPDX-License-Identifier: MIT
// A Display P3 photo through the real window, as a user takes it: opened through the dialog, worked on at
// 100 % and saved. The saved file holds the photo's colours in sRGB, not its P3 numbers read as sRGB.
#include "support/ColourFixtures.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QTemporaryDir>

#include <lcms2.h>

#include <array>
#include <cmath>

namespace tessly {
namespace {

std::array<double, 3> meanColour(const QImage& image)
{
    std::array<double, 3> sum{};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    }
    for (double& s : sum)
        s /= double(image.width()) * image.height();
    return sum;
}

double largestGap(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

class ColourWindow : public test::WindowTest {
protected:
    QTemporaryDir dir;
};

TEST_F(ColourWindow, ADisplayP3PhotoIsSavedInItsSrgbColours)
{
    const QByteArray profile = test::testProfile(test::TestProfile::DisplayP3);
    const QString photo
        = test::writeBytes(dir.filePath(QStringLiteral("IMG_0042.JPG")),
                           test::withJpegProfile(test::plainJpeg(test::colourfulImage(320, 240)), profile));
    prompts.answerFile(photo, 1);
    click(window->Command1);
    click(window->Command4);
    window->Combo1->setEditText(QStringLiteral("100%"));
    click(window->Command5);
    ASSERT_TRUE(window->Picture2->isVisible());
    const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
    prompts.answerFile(saved);
    click(window->Command2);
    ASSERT_TRUE(prompts.messages.empty());

    // As every saved file: the picture's own size, sRGB numbers and no profile.
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = savedFile.readAll();
    EXPECT_FALSE(savedBytes.contains("ICC_PROFILE"));
    EXPECT_EQ(QImage(saved).size(), QSize(320, 240));

    QImageReader reader(photo);
    const QImage unconverted = reader.read().convertToFormat(QImage::Format_RGB32);
    const std::array<double, 3> converted
        = meanColour(test::lcmsConverted(unconverted, profile, INTENT_RELATIVE_COLORIMETRIC));
    const std::array<double, 3> got = meanColour(QImage(saved).convertToFormat(QImage::Format_RGB32));
    // Quality 50 moves a mean by well under a level; the P3 numbers read as sRGB are several levels off.
    EXPECT_LT(largestGap(got, converted), 1.0);
    EXPECT_GT(largestGap(got, meanColour(unconverted)), 3.0);
}

} // namespace
} // namespace tessly
