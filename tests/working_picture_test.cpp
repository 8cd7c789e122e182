// SPDX-License-Identifier: MIT
#include "export/JpegWriter.h"
#include "support/FailingAllocations.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

// The working picture through the real window: what it shares with the working copy, what the mosaic
// paints over a rectangle dragged from the frame, and what every step does when memory runs out.

namespace tessly {
namespace {

const QString kOutOfMemory = QStringLiteral("メモリが足りません");

// Smooth colours with no black anywhere, so a cell painted black can never pass for the photo.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 + x % 200, 90 + y % 150, 200 - (x + y) % 150));
    return image;
}

class WorkingPicture : public test::WindowTest {
protected:
    void TearDown() override
    {
        tessly::testing::failNextImageAllocations(0);
        WindowTest::TearDown();
    }

    /// Opens `picture` through "開く" and makes the working copy with "処理".
    void openAndProcess(const QImage& picture)
    {
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        test::writeImage(picture, path, "PNG");
        prompts.answerFile(path);
        click(window->Command1);
        click(window->Command4);
        ASSERT_TRUE(window->Picture1->isVisible());
    }

    /// Types `size` into the size box and presses "決定".
    void confirm(const QString& size)
    {
        window->Combo1->lineEdit()->clear();
        QTest::keyClicks(window->Combo1->lineEdit(), size);
        click(window->Command5);
    }

    /// Drags over Picture2 between two points of the widget (the frame is 2 pixels wide).
    void drag(QPoint press, QPoint release)
    {
        QTest::mousePress(window->Picture2, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(window->Picture2, release);
        QTest::mouseRelease(window->Picture2, Qt::LeftButton, Qt::NoModifier, release);
    }

    void typeCounts(const char* columns, const char* rows)
    {
        for (const auto& [field, text] : {std::pair{window->Text5, columns}, {window->Text6, rows}}) {
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(text));
        }
    }

    /// Which of the boxes and the selection inputs are shown, in a fixed order.
    std::vector<bool> shown() const
    {
        std::vector<bool> visible;
        for (const QWidget* control :
             std::initializer_list<const QWidget*>{window->Image1, window->Picture1, window->Picture2, window->Command3,
                                                   window->Text1, window->Text6, window->Label1, window->Image2})
            visible.push_back(control->isVisible());
        return visible;
    }

    void expectOutOfMemoryMessage(std::size_t index)
    {
        ASSERT_GT(prompts.messages.size(), index);
        EXPECT_EQ(prompts.messages[index].text, kOutOfMemory);
        EXPECT_EQ(prompts.messages[index].title, QStringLiteral("Tessly"));
        EXPECT_EQ(prompts.messages[index].buttons, MessageButtons::Ok);
        EXPECT_EQ(prompts.messages[index].icon, MessageIcon::None);
    }

    QTemporaryDir dir;
};

// At 100 % the working picture shares the working copy's rows; the mosaic copies the rows it paints, and
// the saved file holds those and the shared ones alike, while the working copy never changes.
TEST_F(WorkingPicture, SavingAfterAMosaicAtWholeSizeWritesThePaintedAndTheSharedRows)
{
    // 2000-pixel rows: the picture spans many bands of rows, so most of it stays shared.
    const QImage picture = photo(2000, 300);
    openAndProcess(picture);
    confirm(QStringLiteral("100%"));
    drag({2 + 100, 2 + 120}, {2 + 500, 2 + 200});
    typeCounts("4", "2");
    click(window->Command3);
    ASSERT_TRUE(prompts.messages.empty());
    ASSERT_EQ(window->state.CellWidth, 100);
    ASSERT_EQ(window->state.CellHeight, 40);

    QImage expected = picture.copy();
    for (int y = 120; y < 200; ++y)
        for (int x = 100; x < 500; ++x)
            expected.setPixel(x, y, picture.pixel(100 + (x - 100) / 100 * 100, 120 + (y - 120) / 40 * 40));

    const PictureBox& copy = window->Picture1->box();
    const PictureBox& working = window->Picture2->box();
    EXPECT_EQ(copy.hDC(), picture);
    EXPECT_EQ(window->Image1->control().Picture().image(), picture);
    EXPECT_EQ(working.hDC(), expected);
    for (const int y : {0, 299})
        EXPECT_EQ(working.hDC().rowInPlace(y), copy.hDC().rowInPlace(y)) << "row " << y << " is still shared";
    EXPECT_NE(working.hDC().rowInPlace(150), copy.hDC().rowInPlace(150));

    const QString target = dir.filePath(QStringLiteral("saved.jpg"));
    prompts.answerFile(target);
    click(window->Command2);
    ASSERT_TRUE(prompts.messages.empty());
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The encoder is deterministic: the same pixels give the same bytes, so every row of the file is right.
    QBuffer reference;
    ASSERT_TRUE(reference.open(QIODevice::WriteOnly));
    ASSERT_TRUE(writeJpeg(reference, expected, 2000, 300, 50).ok());
    EXPECT_TRUE(saved.readAll() == reference.data());

    // The widget shows the same: a painted row and shared rows above and below it.
    const QImage grabbed = window->Picture2->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QPoint at : {QPoint(150, 130), QPoint(450, 199), QPoint(150, 250), QPoint(1500, 10), QPoint(99, 120)})
        EXPECT_EQ(grabbed.pixel(at + QPoint(2, 2)), expected.pixel(at)) << at.x() << ", " << at.y();
}

struct FrameDrag {
    const char* size;
    QPoint press; ///< on the frame, in widget coordinates (QTest takes (0, 0) for the widget's centre)
    int left;     ///< the corner it gives
    int top;
};

void PrintTo(const FrameDrag& c, std::ostream* os) { *os << c.size << " from " << c.press.x() << "," << c.press.y(); }

class DragFromTheFrame : public WorkingPicture, public ::testing::WithParamInterface<FrameDrag> { };

// Pressed on the frame, the rectangle starts left of and above the picture: three of the four cells of a
// 2 x 2 grid sample outside it and are painted black, the fourth in its own colour. No cell shows the photo.
TEST_P(DragFromTheFrame, EveryCellIsPaintedAndNoneShowsThePicture)
{
    const FrameDrag& c = GetParam();
    openAndProcess(photo(200, 160));
    confirm(QString::fromLatin1(c.size));
    const PictureBox& working = window->Picture2->box();
    const QImage before = test::copyPixels(working.hDC());
    drag(c.press, {2 + 90, 2 + 70});
    ASSERT_EQ(window->Text1->text(), QString::number(c.left));
    ASSERT_EQ(window->Text2->text(), QString::number(c.top));
    typeCounts("2", "2");
    click(window->Command3);
    ASSERT_TRUE(prompts.messages.empty());

    // (90 - left) / 2 and (70 - top) / 2, halves to even: 46 and 36 for corners of -1 and -2 alike.
    ASSERT_EQ(window->state.CellWidth, 46);
    ASSERT_EQ(window->state.CellHeight, 36);
    const int lefts[] = {c.left, c.left + 46};
    const int tops[] = {c.top, c.top + 36};
    for (int r = 0; r < 2; ++r) {
        for (int col = 0; col < 2; ++col) {
            SCOPED_TRACE(::testing::Message() << "cell " << col + 1 << ", " << r + 1);
            const bool sampledInside = lefts[col] >= 0 && tops[r] >= 0;
            const Color colour = sampledInside ? colorFromRgb32(before.pixel(lefts[col], tops[r])) : 0x000000;
            EXPECT_EQ(window->state.CellColor[col + 1][r + 1], sampledInside ? colour : kNoPixel);
            for (int y = std::max(tops[r], 0); y < tops[r] + 36; ++y)
                for (int x = std::max(lefts[col], 0); x < lefts[col] + 46; ++x)
                    ASSERT_EQ(working.Point(float(x), float(y)), colour) << x << ", " << y;
        }
    }
    // Beyond the grid the picture is as it was.
    EXPECT_EQ(working.Point(float(c.left + 92), 5), colorFromRgb32(before.pixel(c.left + 92, 5)));
    EXPECT_EQ(working.Point(5, float(c.top + 72)), colorFromRgb32(before.pixel(5, c.top + 72)));
}

INSTANTIATE_TEST_SUITE_P(Corners, DragFromTheFrame,
                         ::testing::Values(FrameDrag{"100%", {0, 1}, -2, -1}, FrameDrag{"100%", {1, 0}, -1, -2},
                                           FrameDrag{"100%", {1, 1}, -1, -1}, FrameDrag{"50%", {0, 1}, -2, -1},
                                           FrameDrag{"50%", {1, 0}, -1, -2}),
                         [](const auto& test) { return std::to_string(test.index); });

struct ConfirmCase {
    const char* size;
    float k;
    bool earlierRun; ///< a working picture at 100 %, with a mosaic, is there already
};

void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.size << (c.earlierRun ? " after 100 %" : " first"); }

class ConfirmWithoutMemory : public WorkingPicture, public ::testing::WithParamInterface<ConfirmCase> { };

TEST_P(ConfirmWithoutMemory, SaysSoAndLeavesEverythingAsItWas)
{
    const ConfirmCase& c = GetParam();
    openAndProcess(photo(240, 180));
    if (c.earlierRun) {
        confirm(QStringLiteral("100%"));
        drag({2 + 10, 2 + 10}, {2 + 50, 2 + 30});
        typeCounts("2", "2");
        click(window->Command3);
        ASSERT_TRUE(prompts.messages.empty());
    }
    const PictureBox& working = window->Picture2->box();
    const float width = working.Width();
    const float height = working.Height();
    const QImage before = test::copyPixels(working.hDC());
    const std::vector<bool> shownBefore = shown();
    const FormState stateBefore = window->state;

    tessly::testing::failNextImageAllocations(1);
    confirm(QString::fromLatin1(c.size));
    tessly::testing::failNextImageAllocations(0);
    const bool asked = std::string_view(c.size) == "75%";
    ASSERT_EQ(prompts.messages.size(), asked ? 2u : 1u);
    expectOutOfMemoryMessage(asked ? 1 : 0);
    EXPECT_EQ(working.Width(), width);
    EXPECT_EQ(working.Height(), height);
    EXPECT_EQ(working.hDC(), before);
    EXPECT_EQ(shown(), shownBefore);
    EXPECT_TRUE(window->state == stateBefore);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The window goes on working: the same size again, then a mosaic on it.
    prompts.messages.clear();
    confirm(QString::fromLatin1(c.size));
    EXPECT_FLOAT_EQ(working.Width(), window->Picture1->box().Width() / c.k);
    EXPECT_TRUE(window->Command3->isVisible());
    drag({2 + 0, 2 + 0}, {2 + 20, 2 + 20});
    typeCounts("1", "1");
    click(window->Command3);
    EXPECT_EQ(prompts.messages.size(), asked ? 1u : 0u);
    EXPECT_EQ(working.Point(19, 19), working.Point(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConfirmWithoutMemory,
                         ::testing::Values(ConfirmCase{"25%", 4, false}, ConfirmCase{"35%", 3, false},
                                           ConfirmCase{"50%", 2, false}, ConfirmCase{"75%", 1.3f, false},
                                           ConfirmCase{"25%", 4, true}, ConfirmCase{"35%", 3, true},
                                           ConfirmCase{"50%", 2, true}, ConfirmCase{"75%", 1.3f, true}),
                         [](const auto& test) { return std::to_string(test.index); });

// At 100 % "決定" needs no memory at all; the first mosaic does, for the rows it paints.
TEST_F(WorkingPicture, TheFirstMosaicWithoutMemorySaysSoAndPaintsNothing)
{
    const QImage picture = photo(2000, 300);
    openAndProcess(picture);
    tessly::testing::failNextImageAllocations(1);
    confirm(QStringLiteral("100%"));
    ASSERT_TRUE(prompts.messages.empty());
    const PictureBox& working = window->Picture2->box();
    EXPECT_EQ(working.hDC(), picture);

    drag({2 + 100, 2 + 100}, {2 + 300, 2 + 200});
    typeCounts("5", "5");
    const FormState stateBefore = window->state;
    click(window->Command3);
    ASSERT_EQ(prompts.messages.size(), 1u);
    expectOutOfMemoryMessage(0);
    EXPECT_EQ(working.hDC(), picture);
    EXPECT_EQ(working.hDC().rowInPlace(150), window->Picture1->box().hDC().rowInPlace(150));
    EXPECT_TRUE(window->state == stateBefore);
    EXPECT_TRUE(window->Command3->isVisible());

    prompts.messages.clear();
    click(window->Command3);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(window->state.CellWidth, 40);
    EXPECT_EQ(working.Point(139, 119), colorFromRgb32(picture.pixel(100, 100)));
    EXPECT_EQ(window->Picture1->box().hDC(), picture);
}

} // namespace
} // namespace tessly
