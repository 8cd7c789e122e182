// SPDX-License-Identifier: MIT
#include "support/Fixtures.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>

namespace tessly {
namespace {

// Drives the selection controls with simulated mouse, key and input-method events and checks the
// field texts, the messages and the resulting picture. A drag on Picture2 writes its two corners
// into Text1 to Text4; Text5 and Text6 then give the columns and rows into which Command3 divides
// that rectangle. Messages and file requests collect in the scripted prompts until a test clears
// them, so a test that counts them clears them just before the step it measures. Widget positions
// are 2 pixels larger than picture positions in both directions.
const QString kTooManyDivisions = QStringLiteral("分割は50以下にしてください");

// A window as "決定" leaves it: a working picture in Picture2 with the selection fields and "実行" shown.
class SelectionTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // At 200 by 150 the picture is larger than the rectangles the tests run, so the pixels
        // just outside a mosaic can be checked as well.
        window->Picture2->box().setPicture(StdPicture(test::patternImage(200, 150)));
        // A hidden widget cannot take the keyboard focus, so the fields have to be visible before
        // typeInto uses them.
        for (QWidget* control :
             std::initializer_list<QWidget*>{window->Picture2, window->Text1, window->Text2, window->Text3,
                                             window->Text4, window->Text5, window->Text6, window->Command3})
            control->show();
    }

    // Press x and y come first, then release x and y, the same order as DragCase::corners.
    [[nodiscard]] QStringList corners() const
    {
        return {window->Text1->text(), window->Text2->text(), window->Text3->text(), window->Text4->text()};
    }

    // Types into a field key by key; '\b' is Backspace. How many messages had been shown after each key.
    std::vector<std::size_t> typeInto(QLineEdit* field, const QString& keys)
    {
        field->setFocus();
        // Each entry is the running total of messages, not the number one key caused, so a caller
        // that compares counts has to start from an empty list. Typing 510 gives 0, 1, 2.
        std::vector<std::size_t> shown;
        // Goes by UTF-16 unit. A full-width digit or sign is one unit, so it counts as one key,
        // and Backspace gets an entry too.
        for (const QChar key : keys) {
            if (key == u'\b')
                QTest::keyClick(field, Qt::Key_Backspace);
            else if (key.unicode() < 0x80)
                QTest::keyClicks(field, QString(key));
            else // a full-width character, as an input method's direct mode sends it
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(key), Qt::NoModifier);
            shown.push_back(prompts.messages.size());
        }
        return shown;
    }
};

struct DragCase {
    const char* name;
    QPoint press; ///< in Picture2's widget coordinates, frame included
    QPoint release;
    Qt::MouseButton button;
    // Held at the press and at the release; the moves in between are sent without them.
    Qt::KeyboardModifiers modifiers;
    QStringList corners; ///< Text1 to Text4 afterwards
};

// The corners keep the order of press and release and are not sorted: (150, 100) to (20, 10) gives
// 148, 98, 18, 8. Nor are they clamped to the picture, so a release at (-40, 400) gives -42 and
// 398. Button and modifiers make no difference.
TEST_F(SelectionTest, PressAndReleaseWriteTheCornersInPixelsOfTheDrawableArea)
{
    // The box's frame is 2 pixels wide: widget position (14, 36) is pixel (12, 34).
    const DragCase drags[] = {
        {"downright", {14, 36}, {82, 62}, Qt::LeftButton, Qt::NoModifier, {"12", "34", "80", "60"}},
        {"click without moving", {50, 40}, {50, 40}, Qt::LeftButton, Qt::NoModifier, {"48", "38", "48", "38"}},
        {"upleft, reversed", {150, 100}, {20, 10}, Qt::LeftButton, Qt::NoModifier, {"148", "98", "18", "8"}},
        {"released left of and below the box",
         {30, 30},
         {-40, 400},
         Qt::LeftButton,
         Qt::NoModifier,
         {"28", "28", "-42", "398"}},
        {"released right of and above the box",
         {30, 30},
         {600, -7},
         Qt::LeftButton,
         Qt::NoModifier,
         {"28", "28", "598", "-9"}},
        {"right button with Shift and Ctrl",
         {14, 36},
         {82, 62},
         Qt::RightButton,
         Qt::ShiftModifier | Qt::ControlModifier,
         {"12", "34", "80", "60"}},
        {"middle button with Alt", {14, 36}, {82, 62}, Qt::MiddleButton, Qt::AltModifier, {"12", "34", "80", "60"}},
    };
    for (const DragCase& drag : drags) {
        SCOPED_TRACE(drag.name);
        // A text no drag can produce, so a field that was not written shows up as x.
        for (QLineEdit* text : {window->Text1, window->Text2, window->Text3, window->Text4})
            text->setText(QStringLiteral("x"));

        QTest::mousePress(window->Picture2, drag.button, drag.modifiers, drag.press);
        // The press writes the first corner only.
        EXPECT_EQ(corners(), (QStringList{drag.corners[0], drag.corners[1], "x", "x"}));
        // Stops halfway before the release point; for the first case that is (48, 49).
        QTest::mouseMove(window->Picture2, (drag.press + drag.release) / 2);
        QTest::mouseMove(window->Picture2, drag.release);
        QTest::mouseRelease(window->Picture2, drag.button, drag.modifiers, drag.release);
        EXPECT_EQ(corners(), drag.corners);
    }
    EXPECT_TRUE(prompts.messages.empty());
}

struct TypingCase {
    const char* keys;
    // One running total for each key in keys, Backspaces included.
    std::vector<std::size_t> messagesAfterEachKey;
};

// The check runs on the text as it stands after each key, and a warning does not undo or shorten
// what was typed.
TEST_F(SelectionTest, CountsAboveFiftyWarnAtEveryKeystrokeAndStayAsTyped)
{
    // The limit itself is allowed: 50 is silent, while 50.5 warns at its last digit. For 510 the
    // text passes through 5, 51 and 510, which gives 0, 1, 2. Full-width digits, point and minus
    // count like their ASCII forms, also when mixed.
    const TypingCase cases[] = {
        {"100", {0, 0, 1}},
        {"510", {0, 1, 2}},
        {"50", {0, 0}},
        {"50.5", {0, 0, 0, 1}},
        {"51x", {0, 1, 2}}, // its lenient number is still 51
        {"-60", {0, 0, 0}},
        {"x99", {0, 0, 0}},
        {"510\b\b", {0, 1, 2, 3, 3}}, // back to 51 warns again, back to 5 does not
        {"５１", {0, 1}},
        {"５０", {0, 0}},
        {"５０．５", {0, 0, 0, 1}},
        {"－６０", {0, 0, 0}},
        {"５1", {0, 1}},
    };
    for (QLineEdit* field : {window->Text5, window->Text6}) {
        for (const TypingCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (field == window->Text5 ? "Text5 " : "Text6 ") << c.keys);
            // Clearing the field before the messages makes each case start with an empty text and
            // a total of 0.
            field->clear();
            prompts.messages.clear();
            const QString keys = QString::fromUtf8(c.keys);
            EXPECT_EQ(typeInto(field, keys), c.messagesAfterEachKey);
            for (const test::ScriptedPrompts::Message& message : prompts.messages) {
                EXPECT_EQ(message.text, kTooManyDivisions);
                EXPECT_EQ(message.title, QStringLiteral("Tessly"));
                EXPECT_EQ(message.buttons, MessageButtons::Ok);
                EXPECT_EQ(message.icon, MessageIcon::None);
            }
            // Works out the expected text by dropping each Backspace together with the character
            // before it: 510 with two Backspaces becomes 51 with one, then 5.
            QString typed = keys;
            while (typed.contains(u'\b'))
                typed.remove(typed.indexOf(u'\b') - 1, 2);
            EXPECT_EQ(field->text(), typed);
        }
    }
}

TEST_F(SelectionTest, EmptyingTheFieldsNeverWarns)
{
    typeInto(window->Text5, QStringLiteral("100"));
    typeInto(window->Text6, QStringLiteral("60"));
    // One warning from 100 at its third key and one from 60 at its second. This proves that both
    // fields held a count that warns before they are emptied.
    ASSERT_EQ(prompts.messages.size(), 2u);

    prompts.messages.clear();
    // With the file dialog cancelled no picture is opened, yet the fields are still expected to be
    // emptied.
    prompts.cancelFile();
    click(window->Command1);
    EXPECT_EQ(prompts.fileRequests.size(), 1u);
    EXPECT_TRUE(window->Text5->text().isEmpty());
    EXPECT_TRUE(window->Text6->text().isEmpty());
    EXPECT_TRUE(prompts.messages.empty());

    // The start-up emptying too, when it meets texts that it has to clear.
    window->Text5->setText(QStringLiteral("70"));
    window->Text6->setText(QStringLiteral("80"));
    // Drops whatever filling in 70 and 80 may have shown, so that the check below sees Form_Load
    // alone.
    prompts.messages.clear();
    window->Form_Load();
    EXPECT_TRUE(window->Text5->text().isEmpty());
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(SelectionTest, RunPaintsTheDraggedRectangleInPlace)
{
    // (12, 12)-(112, 62) on the widget is (10, 10)-(110, 60) of the picture.
    QTest::mousePress(window->Picture2, Qt::LeftButton, Qt::NoModifier, {12, 12});
    QTest::mouseMove(window->Picture2, {112, 62});
    QTest::mouseRelease(window->Picture2, Qt::LeftButton, Qt::NoModifier, {112, 62});
    typeInto(window->Text5, QStringLiteral("4"));
    typeInto(window->Text6, QStringLiteral("2"));
    click(window->Command3);

    const PictureBox& box = window->Picture2->box();
    // 100 pixels in 4 columns and 50 in 2 rows give cells of 25 x 25. The cell arrays are indexed
    // column first, then row, both from 1, so the last cell starts at 10 + 3 * 25 = 85 and 10 + 25
    // = 35.
    EXPECT_EQ(window->state.CellWidth, 25);
    EXPECT_EQ(window->state.CellHeight, 25);
    EXPECT_EQ(window->state.CellLeft[4][2], 85);
    EXPECT_EQ(window->state.CellTop[4][2], 35);
    // Each cell takes the colour of its top left pixel. (34, 34) is the last pixel of the first
    // cell and (35, 10) starts the next one; the right and bottom edges, x 110 and y 60, lie
    // outside and keep their colour.
    EXPECT_EQ(box.Point(34, 34), test::patternColor(10, 10));
    EXPECT_EQ(box.Point(35, 10), test::patternColor(35, 10));
    EXPECT_EQ(box.Point(109, 59), test::patternColor(85, 35));
    EXPECT_EQ(box.Point(110, 30), test::patternColor(110, 30));
    EXPECT_EQ(box.Point(50, 60), test::patternColor(50, 60));
    // The widget shows the off-screen picture, so what it paints carries the mosaic.
    const QImage shown = window->Picture2->grab().toImage();
    // The grab includes the frame, hence the 2 added to each picture coordinate.
    EXPECT_EQ(colorFromRgb32(shown.pixel(2 + 109, 2 + 59)), test::patternColor(85, 35));
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(SelectionTest, FullWidthCountsFromAnInputMethodDivideTheRectangle)
{
    // (12, 12)-(112, 62) on the widget is (10, 10)-(110, 60) of the picture.
    QTest::mousePress(window->Picture2, Qt::LeftButton, Qt::NoModifier, {12, 12});
    QTest::mouseMove(window->Picture2, {112, 62});
    QTest::mouseRelease(window->Picture2, Qt::LeftButton, Qt::NoModifier, {112, 62});
    for (const auto& [field, count] : {std::pair{window->Text5, u"５"}, std::pair{window->Text6, u"３"}}) {
        QTest::mouseClick(field, Qt::LeftButton);
        // The events below go to the focus object, so without the focus they would reach some
        // other widget.
        ASSERT_EQ(QApplication::focusWidget(), field);
        // The input method shows the character while it is composed, then commits it.
        QInputMethodEvent composing(QString::fromUtf16(count), {});
        // Composed text is not yet part of text(); the commit replaces it, so the field ends up
        // with one character and not two.
        QApplication::sendEvent(QGuiApplication::focusObject(), &composing);
        QInputMethodEvent committed;
        committed.setCommitString(QString::fromUtf16(count));
        QApplication::sendEvent(QGuiApplication::focusObject(), &committed);
        EXPECT_EQ(field->text(), QString::fromUtf16(count));
    }
    click(window->Command3);

    // 100 pixels in 5 columns and 50 in 3 rows: cells of 20 x 17 (16.67 rounded).
    EXPECT_EQ(window->state.CellWidth, 20);
    EXPECT_EQ(window->state.CellHeight, 17);
    // The last cell starts at 10 + 4 * 20 = 90 and 10 + 2 * 17 = 44.
    EXPECT_EQ(window->state.CellLeft[5][3], 90);
    EXPECT_EQ(window->state.CellTop[5][3], 44);
    const PictureBox& box = window->Picture2->box();
    // Each pixel is paired with the one whose colour it should show. Rounding the height up makes
    // the grid 51 pixels high, so row 60, just below the dragged rectangle, is painted too.
    const std::pair<QPoint, QPoint> pixelsAndSamples[] = {
        {{10, 10}, {10, 10}},
        {{29, 26}, {10, 10}},
        {{30, 27}, {30, 27}},
        {{109, 60}, {90, 44}},
        // Past the grid: x 110 on the right, y 61 below (3 rows of 17 reach 60).
        {{110, 30}, {110, 30}},
        {{50, 61}, {50, 61}},
    };
    for (const auto& [pixel, sample] : pixelsAndSamples) {
        SCOPED_TRACE(testing::Message() << pixel.x() << "," << pixel.y());
        EXPECT_EQ(box.Point(static_cast<float>(pixel.x()), static_cast<float>(pixel.y())),
                  test::patternColor(sample.x(), sample.y()));
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(SelectionTest, RunWithAnEmptyFieldDoesNothingSilently)
{
    const QImage before = test::copyPixels(window->Picture2->box().hDC());
    // Text6 is the one field left empty.
    for (QLineEdit* text : {window->Text1, window->Text2, window->Text3, window->Text4, window->Text5})
        text->setText(QStringLiteral("10"));
    click(window->Command3);
    EXPECT_EQ(window->Picture2->box().hDC(), before);
    // A run that stops early must not leave cell sizes or colours behind; the state still equals a
    // new one.
    EXPECT_TRUE(window->state == FormState{});
    EXPECT_TRUE(prompts.messages.empty());
}

// The run reads counts more strictly than the check while typing: 4px is refused as not a number,
// whereas 51x was taken as 51 there.
TEST_F(SelectionTest, RefusedRunSaysWhyAndChangesNothing)
{
    const std::pair<const char*, QString> cases[] = {
        {"60", kTooManyDivisions},
        {"4px", QStringLiteral("数値を入力してください")},
        {"0", QStringLiteral("分割を0にはできません")},
    };
    const QImage before = test::copyPixels(window->Picture2->box().hDC());
    for (const auto& [columns, message] : cases) {
        SCOPED_TRACE(columns);
        for (QLineEdit* text : {window->Text1, window->Text2})
            text->setText(QStringLiteral("10"));
        for (QLineEdit* text : {window->Text3, window->Text4})
            text->setText(QStringLiteral("100"));
        // The rows and the rectangle are valid in each case, so the column count alone decides the
        // message.
        window->Text6->setText(QStringLiteral("2"));
        window->Text5->setText(QString::fromLatin1(columns));
        // Has to follow the filling of Text5, where 60 may already warn; the single message
        // counted below is then the run's own.
        prompts.messages.clear();
        click(window->Command3);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, message);
        EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Tessly"));
        EXPECT_EQ(prompts.messages[0].buttons, MessageButtons::Ok);
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::None);
        EXPECT_EQ(window->Picture2->box().hDC(), before);
        // The window is shared by all cases, so this also shows that no earlier refusal left
        // anything in the state.
        EXPECT_TRUE(window->state == FormState{});
    }
}

} // namespace
} // namespace tessly
