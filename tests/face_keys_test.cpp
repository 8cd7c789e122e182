// SPDX-License-Identifier: MIT
#include "app/Messages.h"
#include "export/JpegWriter.h"
#include "processing/Mosaic.h"
#include "processing/Parameters.h"
#include "support/FaceFixtures.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <optional>
#include <vector>

namespace tessly {
namespace {

constexpr QSize kSize(640, 460);
// Two rows. The first row's centres are not in the order of their columns, so that a plain sort by height
// would mark them out of order; its first face is cut by the grown rectangle's left edge.
constexpr std::array<test::DrawnFace, 5> kFaces{{
    {{62, 130}, 110},
    {{300, 120}, 100},
    {{500, 140}, 120},
    {{180, 330}, 90},
    {{420, 320}, 100},
}};

// The window as 決定 at 100 % leaves it, over a picture opened through 開く.
class FaceKeysTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    void openWorkingPicture(const QImage& image)
    {
        picture = image;
        const QString source = folder.filePath(QStringLiteral("group.png"));
        test::writeImage(image, source, "PNG");
        prompts.answerFile(source);
        click(window->Command1);
        click(window->Command4);
        window->Combo1->setEditText(QStringLiteral("100%"));
        click(window->Command5);
        ASSERT_TRUE(window->Picture2->isVisible());
        ASSERT_TRUE(window->Command3->isVisible());
    }

    void openGroup() { openWorkingPicture(test::drawnFaces(kSize, kFaces)); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get(), key,
                        modifiers);
    }
    void next() { press(Qt::Key_F, Qt::ControlModifier); }

    /// The four corner boxes as whole pixels, or nothing unless each holds a whole number.
    [[nodiscard]] std::optional<QRect> corners() const
    {
        static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
        std::array<int, 4> values{};
        const std::array<QLineEdit*, 4> boxes{window->Text1, window->Text2, window->Text3, window->Text4};
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!whole.match(boxes[i]->text()).hasMatch())
                return std::nullopt;
            values[i] = boxes[i]->text().toInt();
        }
        return QRect(QPoint(values[0], values[1]), QPoint(values[2], values[3]));
    }

    /// Which drawn face the marked rectangle covers, or -1 when it covers none or more than one.
    [[nodiscard]] static int coveredFace(const QRect& marked)
    {
        int covered = -1;
        for (std::size_t i = 0; i < kFaces.size(); ++i) {
            if (marked.contains(kFaces[i].centre.toPoint())) {
                if (covered != -1)
                    return -1;
                covered = static_cast<int>(i);
            }
        }
        return covered;
    }

    /// The fields that 実行 reads for `marked` with the counts in the boxes.
    [[nodiscard]] MosaicFields fieldsFor(const QRect& marked) const
    {
        return {QString::number(marked.left()),   QString::number(marked.top()), QString::number(marked.right()),
                QString::number(marked.bottom()), window->Text5->text(),         window->Text6->text()};
    }

    QTemporaryDir folder;
    QImage picture;
};

TEST_F(FaceKeysTest, CtrlFMarksEachFaceInReadingOrderAndWrapsAround)
{
    openGroup();
    window->Text5->setText(QStringLiteral("7"));
    window->Text6->setText(QStringLiteral("5"));
    std::vector<int> order;
    for (std::size_t i = 0; i < kFaces.size() + 1; ++i) {
        next();
        const std::optional<QRect> marked = corners();
        ASSERT_TRUE(marked.has_value()) << window->Text1->text().toStdString();
        const int face = coveredFace(*marked);
        order.push_back(face);
        ASSERT_NE(face, -1);
        SCOPED_TRACE(face);
        // The whole face, forehead and chin too, and not much more; inside the picture.
        const QRectF oval = kFaces[static_cast<std::size_t>(face)].oval();
        EXPECT_LE(marked->left(), std::max(oval.left(), 0.0));
        EXPECT_LE(marked->top(), oval.top());
        EXPECT_GE(marked->right(), oval.right());
        EXPECT_GE(marked->bottom(), oval.bottom());
        EXPECT_LT(marked->width(), 2 * kFaces[static_cast<std::size_t>(face)].width);
        EXPECT_LT(marked->height(), 2.2 * kFaces[static_cast<std::size_t>(face)].width);
        EXPECT_TRUE(QRect(QPoint(0, 0), kSize).contains(*marked));
        // Shown as after a drag; the counts are left alone.
        EXPECT_EQ(window->Picture2->outline(), marked);
        EXPECT_EQ(window->Text5->text(), QStringLiteral("7"));
        EXPECT_EQ(window->Text6->text(), QStringLiteral("5"));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    // The first face's rectangle grew past the picture's left edge and was cut there.
    EXPECT_EQ(window->Text1->text(), QStringLiteral("0"));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(FaceKeysTest, TiltedFacesAreMarkedAndCoveredWhole)
{
    // Tilted by 45 degrees, beyond what the detector finds upright, either way, beside an upright face.
    constexpr std::array<test::DrawnFace, 3> tilted{{
        {{120, 150}, 110, 45},
        {{330, 160}, 100, 0},
        {{530, 150}, 110, -45},
    }};
    openWorkingPicture(test::drawnFaces(kSize, tilted));
    for (const test::DrawnFace& face : tilted) {
        SCOPED_TRACE(face.tilt);
        next();
        const std::optional<QRect> marked = corners();
        ASSERT_TRUE(marked.has_value());
        EXPECT_TRUE(QRectF(*marked).contains(face.tiltedOval()));
        EXPECT_LT(marked->width(), 2.3 * face.width);
        EXPECT_TRUE(prompts.messages.empty());
    }
    // And no more than those three.
    next();
    const std::optional<QRect> first = corners();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->contains(tilted[0].centre.toPoint()));
}

TEST_F(FaceKeysTest, BackwardKeysStepToThePreviousFace)
{
    openGroup();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_F3, Qt::ShiftModifier}, // from none: the last
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_F3, Qt::NoModifier}, // forward again
        {Qt::Key_F, Qt::ControlModifier},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier},
    };
    std::vector<int> order;
    for (const auto& [key, modifiers] : keys) {
        press(key, modifiers);
        const std::optional<QRect> marked = corners();
        ASSERT_TRUE(marked.has_value());
        order.push_back(coveredFace(*marked));
    }
    EXPECT_EQ(order, (std::vector<int>{4, 3, 4, 0, 4}));
}

TEST_F(FaceKeysTest, AfterRunningTheCoveredFaceIsNotFoundAgain)
{
    openGroup();
    next();
    next();
    ASSERT_EQ(coveredFace(*corners()), 1);
    window->Text5->setText(QStringLiteral("6"));
    window->Text6->setText(QStringLiteral("6"));
    click(window->Command3);
    // 実行 ended the outline, and with it the faces found.
    EXPECT_FALSE(window->Picture2->outline().has_value());

    std::vector<int> order;
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
        next();
        order.push_back(coveredFace(*corners()));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 4, 0}));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(FaceKeysTest, CtrlAltFCoversEveryFaceAndTheFileHoldsExactlyThoseCells)
{
    openGroup();
    window->Text5->setText(QStringLiteral("8"));
    window->Text6->setText(QStringLiteral("10"));
    std::vector<QRect> faces;
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
        next();
        faces.push_back(*corners());
    }
    press(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(prompts.messages.empty());
    // 実行 on each, the last one's corners left in the boxes.
    EXPECT_EQ(corners(), faces.back());
    EXPECT_FALSE(window->Picture2->outline().has_value());

    const QString saved = folder.filePath(QStringLiteral("saved.jpg"));
    prompts.answerFile(saved);
    press(Qt::Key_S, Qt::ControlModifier);

    // The same runs over the opened picture, saved the same way: equal files mean cells over exactly these
    // rectangles and the picture as it was everywhere else.
    PictureBox expected(static_cast<float>(kSize.width()) + 4, static_cast<float>(kSize.height()) + 4);
    expected.setPicture(StdPicture(picture));
    FormState expectedState;
    expectedState.FitDivisorWide = window->state.FitDivisorWide;
    expectedState.FitDivisorTall = window->state.FitDivisorTall;
    for (const QRect& face : faces)
        ASSERT_EQ(runMosaic(expected, expectedState, fieldsFor(face)).outcome, MosaicOutcome::Painted);
    const QString reference = folder.filePath(QStringLiteral("expected.jpg"));
    ASSERT_TRUE(DCSavetoJPEG(expected.hDC(), kSize.width(), kSize.height(), reference, kSaveQuality, 0).ok());
    const QImage file(saved);
    ASSERT_FALSE(file.isNull());
    EXPECT_EQ(file, QImage(reference));
    EXPECT_EQ(window->state, expectedState);
    // And those cells cover every face: most of its pixels changed.
    const DeviceContext covered = expected.hDC();
    for (const test::DrawnFace& face : kFaces) {
        const QRect oval = face.oval().toAlignedRect() & QRect(QPoint(0, 0), kSize);
        int changed = 0;
        for (int y = oval.top(); y <= oval.bottom(); ++y)
            for (int x = oval.left(); x <= oval.right(); ++x)
                changed += (covered.pixel(x, y) & 0xffffffu) != (picture.pixel(x, y) & 0xffffffu) ? 1 : 0;
        EXPECT_GT(changed, oval.width() * oval.height() / 2) << face.centre.x();
    }

    // No face is left to find.
    next();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("顔が見つかりませんでした。"));
}

// What 実行 refuses, Ctrl+Alt+F refuses once, covering nothing; what 実行 passes over silently, it passes over.
struct CountsCase {
    const char* columns;
    const char* rows;
    std::optional<MosaicRefusal> refusal;
};

class FaceKeysRefusalTest : public FaceKeysTest, public ::testing::WithParamInterface<CountsCase> { };

TEST_P(FaceKeysRefusalTest, CtrlAltFRefusesOnceAndCoversNothing)
{
    openGroup();
    window->Text5->setText(QString::fromLatin1(GetParam().columns));
    window->Text6->setText(QString::fromLatin1(GetParam().rows));
    prompts.messages.clear();
    const QImage before = test::copyPixels(window->Picture2->box().hDC());
    const FormState stateBefore = window->state;
    press(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    if (GetParam().refusal) {
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, messages::mosaicRefused(*GetParam().refusal));
    } else {
        EXPECT_TRUE(prompts.messages.empty());
    }
    EXPECT_EQ(test::copyPixels(window->Picture2->box().hDC()), before);
    EXPECT_EQ(window->state, stateBefore);
}

INSTANTIATE_TEST_SUITE_P(Counts, FaceKeysRefusalTest,
                         ::testing::Values(CountsCase{"0", "4", MosaicRefusal::ZeroDivisions},
                                           CountsCase{"4", "x", MosaicRefusal::NotANumber},
                                           CountsCase{"51", "4", MosaicRefusal::TooManyDivisions},
                                           CountsCase{"4", "", std::nullopt}));

TEST_F(FaceKeysTest, NothingFoundSaysSoOnceAndChangesNothing)
{
    openWorkingPicture(test::patternImage(320, 240));
    const std::array<QLineEdit*, 6> boxes{window->Text1, window->Text2, window->Text3,
                                          window->Text4, window->Text5, window->Text6};
    const char* texts[] = {"10", "12", "50", "60", "4", "4"};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setText(QString::fromLatin1(texts[i]));
    const QImage before = test::copyPixels(window->Picture2->box().hDC());
    const std::optional<QRect> outline = window->Picture2->outline();

    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_F, Qt::ControlModifier},
        {Qt::Key_F3, Qt::ShiftModifier},
        {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier},
    };
    for (const auto& [key, modifiers] : keys) {
        prompts.messages.clear();
        press(key, modifiers);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("顔が見つかりませんでした。"));
        EXPECT_EQ(prompts.messages[0].buttons, MessageButtons::Ok);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i]->text(), QString::fromLatin1(texts[i]));
        EXPECT_EQ(window->Picture2->outline(), outline);
        EXPECT_EQ(test::copyPixels(window->Picture2->box().hDC()), before);
    }
}

TEST_F(FaceKeysTest, KeysDoNothingWhileAMessageIsUpOrBeforeTheWorkingPicture)
{
    openGroup();
    // A message box up: the warning about too many divisions.
    prompts.onNextMessage([&] {
        next();
        press(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    });
    window->Text5->setText(QStringLiteral("51"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(window->Text1->text().isEmpty());
    EXPECT_FALSE(window->Picture2->outline().has_value());

    // A picture opened again, before 処理 and 決定.
    prompts.answerFile(folder.filePath(QStringLiteral("group.png")));
    click(window->Command1);
    ASSERT_FALSE(window->Picture2->isVisible());
    next();
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(window->Text1->text().isEmpty());
}

TEST_F(FaceKeysTest, TheWorkingPictureSaysWhatCtrlFDoes)
{
    EXPECT_TRUE(window->Picture2->accessibleDescription().contains(QStringLiteral("Ctrl+F")));
}

} // namespace
} // namespace tessly
