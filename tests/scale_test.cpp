// SPDX-License-Identifier: MIT
// The real window on a scaled screen (an X server with QT_SCALE_FACTOR set, or Windows at 120, 144 or 192
// DPI), read back from what the screen shows and driven by pointer input through the window system. The
// screen is the judge: the picture pixel that a device pixel shows is read from its colour, and a press on
// that device pixel must name that picture pixel. TESSLY_TEST_SCALE names the scale the run is meant to have.

#include "app/ControlTable.h"
#include "app/Form1.h"
#include "support/RealScreen.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace tessly {
namespace {

// 300 rows of 240 pixels lie in two bands of the working picture's memory (256 rows and 44), so that the
// screen shows the seam between them too.
constexpr int kWidth = 240;
constexpr int kHeight = 300;

// A colour of its own for every picture pixel, which the screen's colour names back: x in red, y in green
// and the top of blue, a check of both in the rest of blue; never black or white, so that the outline
// cannot be taken for the picture.
QRgb colourOf(int x, int y) { return qRgb(x + 8, y % 200 + 8, 16 * (y / 200) + ((x * 7 + y * 13) & 0xf)); }

// The picture pixel that a screen colour names, or (-1, -1).
QPoint pictureAt(QRgb colour)
{
    const int x = qRed(colour) - 8;
    const int y = qGreen(colour) - 8 + 200 * (qBlue(colour) >> 4);
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || colourOf(x, y) != (colour | 0xff000000u))
        return {-1, -1};
    return {x, y};
}

// Along one axis, the device pixels [first, last] that show each picture pixel, as the screen shows them.
struct Runs {
    std::vector<int> first;
    std::vector<int> last;
    [[nodiscard]] int middle(int pixel) const { return (first[std::size_t(pixel)] + last[std::size_t(pixel)]) / 2; }
};

double expectedScale()
{
    const QByteArray named = qgetenv("TESSLY_TEST_SCALE");
    return named.isEmpty() ? 1.0 : named.toDouble();
}

class ScaledScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::realScreen())
            GTEST_SKIP() << "no real screen on this platform";
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<Form1>(prompts);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_DOUBLE_EQ(window->devicePixelRatio(), expectedScale()) << "the screen is not at the scale asked for";
    }

    void TearDown() override { window.reset(); }

    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    /// Opens `picture` and makes the working picture from it at 100 %.
    void makeWorkingPicture(const QImage& picture, const char* name)
    {
        const QString file = folder.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(picture.save(file, "PNG"));
        prompts.answerFile(file);
        click(window->Command1);
        click(window->Command4);
        window->Combo1->setEditText(QStringLiteral("100%"));
        click(window->Command5);
        ASSERT_TRUE(window->Picture2->isVisible());
        ASSERT_EQ(window->Picture2->box().ScaleWidth(), float(kWidth));
    }

    /// Shows the picture of colourOf() and reads from the screen where each of its pixels lies; checks on the
    /// way that the screen shows it whole, nearest-neighbour, every device pixel one picture pixel's colour.
    void measureTheGrid()
    {
        QImage pattern(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pattern.setPixel(x, y, colourOf(x, y));
        makeWorkingPicture(pattern, "pattern.png");
        // The screen shows the picture once Qt has flushed its paint to the window system. Until then it may
        // still show the copy (Picture1) in the same place, the same pixels in a frame of its own: Wine has
        // been seen to keep it there for over a second. So the working picture's own frame must be there.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            screen = test::screenPixels(window.get());
            const QPoint last = findLastPixel();
            return last == QPoint(kWidth - 1, kHeight - 1) && showsTheWorkingPicturesFrame();
        })) << "the screen never showed the working picture whole";
        columns = runsAlong(true);
        rows = runsAlong(false);
        const double scale = window->devicePixelRatio();
        for (const auto& [runs, count] : {std::pair{&columns, kWidth}, std::pair{&rows, kHeight}}) {
            for (int p = 0; p < count; ++p) {
                SCOPED_TRACE(p);
                const int length = runs->last[std::size_t(p)] - runs->first[std::size_t(p)] + 1;
                EXPECT_TRUE(length == int(std::floor(scale)) || length == int(std::ceil(scale))) << length;
                if (p > 0) {
                    EXPECT_EQ(runs->first[std::size_t(p)], runs->last[std::size_t(p - 1)] + 1) << "a seam or overlap";
                }
            }
        }
        // Every device pixel of the picture's area shows the pixel of its column and row: no seam between bands,
        // no blend of neighbours.
        int wrong = 0;
        for (int p = 0; p < kHeight; ++p)
            for (int dy = rows.first[std::size_t(p)]; dy <= rows.last[std::size_t(p)]; ++dy)
                for (int q = 0; q < kWidth; ++q)
                    for (int dx = columns.first[std::size_t(q)]; dx <= columns.last[std::size_t(q)]; ++dx)
                        wrong += pictureAt(screen.pixel(dx, dy)) != QPoint(q, p) ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "device pixels that do not show their picture pixel";
    }

    /// Whether the screen read last shows, around the working picture, the frame that Picture2 itself draws:
    /// its top-left corner row and column as a grab of the widget renders them.
    [[nodiscard]] bool showsTheWorkingPicturesFrame() const
    {
        const QImage drawn = window->Picture2->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal scale = window->devicePixelRatio();
        const QPoint corner = (QPointF(window->Picture2->mapTo(window.get(), QPoint(0, 0))) * scale).toPoint();
        const int depth = std::min({drawn.width(), drawn.height(), int(std::ceil(4 * scale))});
        for (int i = 0; i < depth; ++i) {
            for (int j = 0; j < depth; ++j) {
                if (screen.pixel(corner + QPoint(i, j)) != drawn.pixel(i, j))
                    return false;
            }
        }
        return true;
    }

    [[nodiscard]] QPoint findLastPixel() const
    {
        QPoint found(-1, -1);
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (const QPoint at = pictureAt(screen.pixel(x, y)); at.x() >= found.x() && at.y() >= found.y())
                    found = at;
        return found;
    }

    /// The runs of each column (or row) along the device row (or column) through the picture's middle.
    [[nodiscard]] Runs runsAlong(bool acrossColumns) const
    {
        const int count = acrossColumns ? kWidth : kHeight;
        Runs runs{std::vector<int>(std::size_t(count), -1), std::vector<int>(std::size_t(count), -1)};
        // A device line through the middle picture pixel, found on the screen.
        QPoint through(-1, -1);
        for (int y = 0; y < screen.height() && through.x() < 0; ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (pictureAt(screen.pixel(x, y)) == QPoint(kWidth / 2, kHeight / 2)) {
                    through = {x, y};
                    break;
                }
        const int length = acrossColumns ? screen.width() : screen.height();
        for (int d = 0; d < length; ++d) {
            const QPoint at = pictureAt(acrossColumns ? screen.pixel(d, through.y()) : screen.pixel(through.x(), d));
            const int p = acrossColumns ? at.x() : at.y();
            if (p < 0)
                continue;
            if (runs.first[std::size_t(p)] < 0)
                runs.first[std::size_t(p)] = d;
            runs.last[std::size_t(p)] = d;
        }
        return runs;
    }

    /// A press on device pixel `from` of the window and a release on `to`, through the window system; gives
    /// the four corner boxes once both have come.
    QStringList dragOnTheScreen(QPoint from, QPoint to)
    {
        for (QLineEdit* box : {window->Text1, window->Text2, window->Text3, window->Text4})
            box->clear();
        test::movePointer(window.get(), from);
        test::pressLeftButton();
        if (from != to) {
            test::movePointer(window.get(), (from + to) / 2);
            test::movePointer(window.get(), to);
        }
        test::releaseLeftButton();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Text4->text().isEmpty(); })) << "no release came";
        return {window->Text1->text(), window->Text2->text(), window->Text3->text(), window->Text4->text()};
    }

    [[nodiscard]] static QStringList corners(QPoint a, QPoint b)
    {
        return {QString::number(a.x()), QString::number(a.y()), QString::number(b.x()), QString::number(b.y())};
    }

    QTemporaryDir folder;
    test::ScriptedPrompts prompts;
    std::unique_ptr<Form1> window;
    QImage screen;
    Runs columns;
    Runs rows;
};

TEST_F(ScaledScreen, APressOnAnyDevicePixelOfAPicturePixelNamesThatPixel)
{
    measureTheGrid();
    ASSERT_FALSE(HasFailure());
    // The edges, both ends of the picture, and pixels whose device pixels fall at every phase of the scale.
    const std::vector<QPoint> pixels{{0, 0},
                                     {1, 1},
                                     {2, 3},
                                     {3, 2},
                                     {4, 5},
                                     {5, 4},
                                     {6, 7},
                                     {7, 6},
                                     {100, 80},
                                     {101, 81},
                                     {kWidth - 2, kHeight - 2},
                                     {kWidth - 1, kHeight - 1}};
    enum Where { First, Middle, Last };
    const auto device = [](const Runs& runs, int pixel, Where where) {
        return where == First  ? runs.first[std::size_t(pixel)]
               : where == Last ? runs.last[std::size_t(pixel)]
                               : runs.middle(pixel);
    };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const QPoint pressed = pixels[i];
        const QPoint released = pixels[(i + 5) % pixels.size()];
        for (const Where across : {First, Middle, Last}) {
            for (const Where down : {First, Middle, Last}) {
                SCOPED_TRACE(testing::Message() << "pixel " << pressed.x() << "," << pressed.y() << " at "
                                                << int(across) << "," << int(down));
                // Released on the opposite ends of its pixel, so that both ends of each axis are pressed and
                // released on.
                const QPoint from(device(columns, pressed.x(), across), device(rows, pressed.y(), down));
                const QPoint to(device(columns, released.x(), Where(2 - across)),
                                device(rows, released.y(), Where(2 - down)));
                ASSERT_EQ(pictureAt(screen.pixel(from)), pressed);
                ASSERT_EQ(pictureAt(screen.pixel(to)), released);
                EXPECT_EQ(dragOnTheScreen(from, to), corners(pressed, released));
            }
        }
    }
}

TEST_F(ScaledScreen, TheOutlineCoversTheDevicePixelsOfThePixelsItNames)
{
    measureTheGrid();
    ASSERT_FALSE(HasFailure());
    const QPoint from(3, 2);
    const QPoint to(101, 81);
    ASSERT_EQ(dragOnTheScreen({columns.first[3], rows.last[2]}, {columns.last[101], rows.first[81]}),
              corners(from, to));
    // The device pixels of the outline's picture pixels, and no other, show black or white.
    std::set<std::pair<int, int>> expected;
    for (int y = from.y(); y <= to.y(); ++y)
        for (int x = from.x(); x <= to.x(); ++x)
            if (x == from.x() || x == to.x() || y == from.y() || y == to.y())
                for (int dy = rows.first[std::size_t(y)]; dy <= rows.last[std::size_t(y)]; ++dy)
                    for (int dx = columns.first[std::size_t(x)]; dx <= columns.last[std::size_t(x)]; ++dx)
                        expected.insert({dx, dy});
    const auto outlined = [&] {
        std::set<std::pair<int, int>> found;
        for (int dy = rows.first[0]; dy <= rows.last[kHeight - 1]; ++dy)
            for (int dx = columns.first[0]; dx <= columns.last[kWidth - 1]; ++dx)
                if (const QRgb c = screen.pixel(dx, dy) & 0xffffffu; c == 0 || c == 0xffffffu)
                    found.insert({dx, dy});
        return found;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] {
        screen = test::screenPixels(window.get());
        return outlined() == expected;
    })) << outlined().size()
        << " device pixels outlined, " << expected.size() << " expected";
}

TEST_F(ScaledScreen, ADragAndARunPutTheCellsOnTheDraggedPixels)
{
    measureTheGrid();
    ASSERT_FALSE(HasFailure());
    // Black, with white at the top-left pixel of each of the 8 x 6 cells of 20 x 20 pixels from (40, 30):
    // cells laid one pixel off take black and leave no white at all.
    const QPoint from(40, 30);
    const QPoint to(200, 150);
    QImage dots(kWidth, kHeight, QImage::Format_RGB32);
    dots.fill(Qt::black);
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 8; ++column)
            dots.setPixel(from.x() + 20 * column, from.y() + 20 * row, qRgb(255, 255, 255));
    makeWorkingPicture(dots, "dots.png");
    ASSERT_EQ(dragOnTheScreen({columns.last[40], rows.middle(30)}, {columns.first[200], rows.last[150]}),
              corners(from, to));
    window->Text5->setText(QStringLiteral("8"));
    window->Text6->setText(QStringLiteral("6"));
    click(window->Command3);
    // The screen shows the mosaic, drawn into a patch over part of the first band, pixel for pixel.
    const DeviceContext painted = window->Picture2->box().hDC();
    const auto wrongOnScreen = [&] {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int dy = rows.first[std::size_t(y)]; dy <= rows.last[std::size_t(y)]; ++dy)
                    for (int dx = columns.first[std::size_t(x)]; dx <= columns.last[std::size_t(x)]; ++dx)
                        wrong += ((screen.pixel(dx, dy) ^ painted.pixel(x, y)) & 0xffffffu) != 0 ? 1 : 0;
        return wrong;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] {
        screen = test::screenPixels(window.get());
        return wrongOnScreen() == 0;
    })) << wrongOnScreen()
        << " device pixels do not show their picture pixel";
    const QString saved = folder.filePath(QStringLiteral("saved.jpg"));
    prompts.answerFile(saved);
    click(window->Command2);
    const QImage file(saved);
    ASSERT_EQ(file.size(), QSize(kWidth, kHeight));
    const auto bright = [&](int x, int y) { return qGray(file.pixel(x, y)) > 128; };
    // White over the grid, to its very edges; black just outside it (the grid covers x 40 to 199, y 30 to 149).
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 40 && x < 200 && y >= 30 && y < 150;
            ASSERT_EQ(bright(x, y), inside) << x << "," << y;
        }
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ScaledScreen, TheWindowIsScaledWholeAndCentredOnTheWorkArea)
{
    const double scale = window->devicePixelRatio();
    const QRect client = test::clientOnScreen(window.get());
    EXPECT_EQ(client.size(), QSize(qRound(Form1::kClientWidth * scale), qRound(Form1::kClientHeight * scale)));
    // The preview's black frame, as the screen shows it, lies where its place in the control table times the
    // scale puts it, within the one screen pixel that a line's rounding may take.
    const ControlPlace preview = controlPlace("Image1");
    const QImage shown = test::screenPixels(window.get());
    ASSERT_EQ(shown.size(), client.size());
    const auto black = [&](int x, int y) { return (shown.pixel(x, y) & 0xffffffu) == 0; };
    const auto blackRun = [&](QPoint from, QPoint step, int length) {
        std::pair<int, int> run{-1, -1};
        for (int i = 0; i < length; ++i) {
            const QPoint at = from + step * i;
            if (black(at.x(), at.y())) {
                if (run.first < 0)
                    run.first = i;
                run.second = i;
            }
        }
        return run;
    };
    const int acrossAt = int((preview.top + preview.height / 2) * scale);
    const int downAt = int((preview.left + preview.width / 2) * scale);
    const auto [left, right] = blackRun({0, acrossAt}, {1, 0}, shown.width());
    const auto [top, bottom] = blackRun({downAt, 0}, {0, 1}, shown.height());
    EXPECT_NEAR(left, preview.left * scale, 1);
    EXPECT_NEAR(right + 1, (preview.left + preview.width) * scale, 1);
    EXPECT_NEAR(top, preview.top * scale, 1);
    EXPECT_NEAR(bottom + 1, (preview.top + preview.height) * scale, 1);

    const QRect frame = test::frameOnScreen(window.get());
    const QRect work = test::workAreaOf(window.get());
    // Twice the distance between the centres, so that a half pixel stays whole.
    const QPoint offCentre = (frame.topLeft() * 2 + QPoint(frame.width(), frame.height()))
                             - (work.topLeft() * 2 + QPoint(work.width(), work.height()));
    EXPECT_LE(std::abs(offCentre.x()), 2) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height() << " in " << work.width() << "x" << work.height();
    EXPECT_LE(std::abs(offCentre.y()), 2) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height() << " in " << work.width() << "x" << work.height();
}

} // namespace
} // namespace tessly
