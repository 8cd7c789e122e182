// SPDX-License-Identifier: MIT
#include "support/Fixtures.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace tessly {
namespace {

// One flat colour, so that any black or white pixel on the screen or in the file can only be the outline.
constexpr QRgb kFlat = qRgb(200, 60, 120);
constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr int kFrame = 2;

// The window as 決定 at 100 % leaves it, over a flat picture opened through 開く.
class OutlineTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        QImage flat(kWidth, kHeight, QImage::Format_RGB32);
        flat.fill(kFlat);
        source = folder.filePath(QStringLiteral("flat.png"));
        test::writeImage(flat, source, "PNG");
        prompts.answerFile(source);
        click(window->Command1);
        click(window->Command4);
        window->Combo1->setEditText(QStringLiteral("100%"));
        click(window->Command5);
        ASSERT_TRUE(window->Picture2->isVisible());
        ASSERT_EQ(window->Picture2->box().ScaleWidth(), float(kWidth));
    }

    /// Picture2 as the screen shows it.
    [[nodiscard]] QImage shown() const
    {
        return window->Picture2->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    /// Whether the screen shows the outline at drawable pixel (x, y): black or white, where the picture is flat.
    static bool outlinedAt(const QImage& screen, int x, int y)
    {
        const QRgb pixel = screen.pixel(x + kFrame, y + kFrame) & 0xffffffu;
        return pixel == 0x000000u || pixel == 0xffffffu;
    }

    /// The drawable pixels that the screen shows outlined.
    [[nodiscard]] QRect outlinedPixels() const
    {
        const QImage screen = shown();
        QRect found;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (outlinedAt(screen, x, y))
                    found |= QRect(x, y, 1, 1);
        return found;
    }

    void drag(QPoint from, QPoint to, bool release = true)
    {
        QTest::mousePress(window->Picture2, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window->Picture2, (from + to) / 2);
        QTest::mouseMove(window->Picture2, to);
        if (release)
            QTest::mouseRelease(window->Picture2, Qt::LeftButton, Qt::NoModifier, to);
    }

    QTemporaryDir folder;
    QString source;
};

TEST_F(OutlineTest, ShowsWhileTheMouseIsHeldAndNeverReachesThePictureOrTheSavedFile)
{
    const QImage before = test::copyPixels(window->Picture2->box().hDC());
    // Widget (12, 12) to (112, 62) is pixel (10, 10) to (110, 60).
    drag({12, 12}, {112, 62}, false);
    const QImage screen = shown();
    int black = 0;
    int white = 0;
    for (int x = 10; x <= 110; ++x) {
        for (const int y : {10, 60}) {
            ASSERT_TRUE(outlinedAt(screen, x, y)) << x << "," << y;
            (screen.pixel(x + kFrame, y + kFrame) & 0xffffffu) == 0 ? ++black : ++white;
        }
    }
    for (int y = 10; y <= 60; ++y)
        for (const int x : {10, 110})
            ASSERT_TRUE(outlinedAt(screen, x, y)) << x << "," << y;
    // Dashes of both colours, so that the line shows on a black or a white picture too.
    EXPECT_GT(black, 20);
    EXPECT_GT(white, 20);
    EXPECT_EQ(outlinedPixels(), QRect(QPoint(10, 10), QPoint(110, 60)));
    EXPECT_EQ(window->Picture2->box().hDC(), before);

    QTest::mouseRelease(window->Picture2, Qt::LeftButton, Qt::NoModifier, {112, 62});
    EXPECT_EQ(outlinedPixels(), QRect(QPoint(10, 10), QPoint(110, 60)));
    const QString target = folder.filePath(QStringLiteral("saved.jpg"));
    prompts.answerFile(target);
    click(window->Command2);
    const QImage saved = QImage(target).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), QSize(kWidth, kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QColor got = saved.pixelColor(x, y);
            ASSERT_NEAR(got.red(), qRed(kFlat), 6) << x << "," << y;
            ASSERT_NEAR(got.green(), qGreen(kFlat), 6) << x << "," << y;
            ASSERT_NEAR(got.blue(), qBlue(kFlat), 6) << x << "," << y;
        }
    }
    EXPECT_TRUE(prompts.messages.empty());
}

struct OutlineCase {
    const char* name;
    QPoint press; ///< widget coordinates, frame included
    QPoint release;
    QRect outlined; ///< drawable pixels the screen shows outlined
    QStringList corners;
};

TEST_F(OutlineTest, FollowsTheDragAndIsCutToThePicture)
{
    const OutlineCase cases[] = {
        {"down right", {12, 12}, {112, 62}, QRect(QPoint(10, 10), QPoint(110, 60)), {"10", "10", "110", "60"}},
        {"up left", {150, 100}, {20, 10}, QRect(QPoint(18, 8), QPoint(148, 98)), {"148", "98", "18", "8"}},
        {"out at the right and below",
         {52, 42},
         {600, 400},
         QRect(QPoint(50, 40), QPoint(kWidth - 1, kHeight - 1)),
         {"50", "40", "598", "398"}},
        {"out at the left and above",
         {52, 42},
         {-40, -30},
         QRect(QPoint(0, 0), QPoint(50, 40)),
         {"50", "40", "-42", "-32"}},
        {"a click", {52, 42}, {52, 42}, QRect(50, 40, 1, 1), {"50", "40", "50", "40"}},
    };
    for (const OutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        drag(c.press, c.release);
        EXPECT_EQ(outlinedPixels(), c.outlined);
        // The corners are those the press and the release wrote, outside the picture too.
        EXPECT_EQ(
            (QStringList{window->Text1->text(), window->Text2->text(), window->Text3->text(), window->Text4->text()}),
            c.corners);
    }
}

TEST_F(OutlineTest, StaysAfterTheReleaseUntilTheNextCommand)
{
    window->Text5->setText(QStringLiteral("2"));
    window->Text6->setText(QStringLiteral("2"));
    const std::pair<const char*, QPushButton*> commands[] = {
        {"実行", window->Command3},
        {"決定", window->Command5},
        {"処理", window->Command4},
        {"開く", window->Command1},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        drag({12, 12}, {62, 42});
        // Released, and something else clicked first: the outline stays.
        QTest::mouseClick(window->Text5, Qt::LeftButton);
        ASSERT_EQ(outlinedPixels(), QRect(QPoint(10, 10), QPoint(60, 40)));
        if (command == window->Command1)
            prompts.cancelFile();
        click(command);
        EXPECT_FALSE(window->Picture2->outline().has_value());
        EXPECT_TRUE(outlinedPixels().isNull());
        // Back to the working picture for the next command.
        click(window->Command4);
        click(window->Command5);
        window->Text5->setText(QStringLiteral("2"));
        window->Text6->setText(QStringLiteral("2"));
    }
}

TEST_F(OutlineTest, FollowsCornersTypedIntoTheFourBoxesOnceAllReadAsNumbers)
{
    drag({12, 12}, {62, 42});
    window->Text1->clear();
    // With one box empty the outline stays where it was.
    EXPECT_EQ(outlinedPixels(), QRect(QPoint(10, 10), QPoint(60, 40)));

    const std::pair<QLineEdit*, const char*> typed[]
        = {{window->Text1, "30"}, {window->Text2, "20.7"}, {window->Text3, "120"}, {window->Text4, "9000"}};
    for (const auto& [box, text] : typed) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(text));
    }
    // A fraction lies in the pixel it falls in; a corner past the picture is cut at its edge.
    EXPECT_EQ(outlinedPixels(), QRect(QPoint(30, 20), QPoint(120, kHeight - 1)));

    // A box that does not read as a number leaves the outline where it was.
    window->Text3->setFocus();
    QTest::keyClicks(window->Text3, QStringLiteral("px"));
    EXPECT_EQ(outlinedPixels(), QRect(QPoint(30, 20), QPoint(120, kHeight - 1)));
    QTest::keyClick(window->Text3, Qt::Key_Backspace);
    QTest::keyClick(window->Text3, Qt::Key_Backspace);
    QTest::keyClick(window->Text3, Qt::Key_Backspace);
    // "12": the outline turns over to the left of the first corner.
    EXPECT_EQ(outlinedPixels(), QRect(QPoint(12, 20), QPoint(30, kHeight - 1)));
}

} // namespace
} // namespace tessly
