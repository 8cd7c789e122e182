// SPDX-License-Identifier: MIT
#if !defined(Q_OS_WIN)
#include "support/BlockingNonFiles.h"
#endif
#include "support/FailingAllocations.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace tessly {
namespace {

using test::patternColor;
using test::patternImage;

// Drives the real window through its three steps: Command1 opens a picture into Image1, Command4
// puts a working copy into Picture1, Command5 draws the reduced picture into Picture2 at the size
// in Combo1. Each step needs the one before it, so a test that skips one checks a different case.
class OpenAndReduce : public test::WindowTest {
protected:
    /// A pattern picture of the given size, saved as PNG; its name.
    QString picture(int width, int height)
    {
        // The name carries the size, so a second request for 30 x 20 finds p30x20.png already
        // there and reuses it. A test that builds its window anew inside a loop also keeps its
        // files this way.
        const QString path = dir.filePath(QStringLiteral("p%1x%2.png").arg(width).arg(height));
        if (!QFile::exists(path))
            test::writeImage(patternImage(width, height), path, "PNG");
        return path;
    }

    void open(const QString& path)
    {
        // The answer has to be queued before the click, because the dialog is asked for while the
        // click is being handled.
        prompts.answerFile(path);
        click(window->Command1);
    }

    /// Types `text` into the size choice as a user does: a click into its field, Ctrl+A, then the keys.
    void chooseSize(const QString& text)
    {
        QTest::mouseClick(window->Combo1->lineEdit(), Qt::LeftButton);
        // The combo box takes the focus for its line edit and hands it the keys.
        QWidget* field = QApplication::focusWidget();
        // An ASSERT inside a helper leaves the helper only; the calling test goes on, with the
        // failure recorded.
        ASSERT_EQ(field, window->Combo1);
        // Selecting everything makes the first key replace the earlier text instead of adding to
        // it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // With no key to type, nothing would replace the selection, so Delete empties the field.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        for (const QChar key : text) {
            if (key.unicode() < 0x80)
                QTest::keyClicks(field, QString(key));
            else // a full-width character, as an input method's direct mode sends it
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(key), Qt::NoModifier);
        }
        // Compares what the field holds with what was typed, so a completed or dropped character
        // fails here and not in a later check.
        ASSERT_EQ(window->Combo1->currentText().toStdString(), text.toStdString());
    }

    /// Opens a picture, makes the working copy and reduces it at `size`.
    void openAndReduce(int width, int height, const QString& size)
    {
        open(picture(width, height));
        click(window->Command4);
        chooseSize(size);
        click(window->Command5);
    }

    /// Every drawable pixel of Picture2 shows the working copy's pixel at (j * k, i * k).
    void expectReducedBy(int k)
    {
        // The outer sizes are divided, frame included. A picture 61 wide makes a copy 65 wide (998
        // makes 1002 in the same way), so k = 4 expects 16.25. The comparison is exact, so the
        // window has to get the same float as this division.
        const PictureBox& working = window->Picture2->box();
        const PictureBox& copy = window->Picture1->box();
        ASSERT_EQ(working.Width(), copy.Width() / float(k));
        ASSERT_EQ(working.Height(), copy.Height() / float(k));
        const DeviceContext pixels = working.hDC();
        // A context without pixels would leave both loops empty and let the check pass without
        // comparing anything.
        ASSERT_FALSE(pixels.isNull());
        // ASSERT stops at the first wrong pixel; with EXPECT a wrong factor would report nearly
        // the whole picture.
        for (int i = 0; i < pixels.height(); ++i)
            for (int j = 0; j < pixels.width(); ++j)
                ASSERT_EQ(working.Point(float(j), float(i)), patternColor(j * k, i * k)) << j << "," << i;
    }

    // GoogleTest builds a new fixture for each test, so the pictures of one test are not seen by
    // another and go when it ends.
    QTemporaryDir dir;
};

struct FitCase {
    const char* name;
    std::vector<QSize> pictures; // opened in turn
    float width;                 // the preview's outer size at the end
    float height;
    // The divisors the fit leaves in the window's state. 0 stands for a side that needed no fit,
    // which differs from 1, a side that was fitted but kept its size.
    std::int16_t wide;
    std::int16_t tall;
    // True in every case where a fit ran, even when its divisor is 1 and the size stays the same.
    bool stretch;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PreviewFitCases : public OpenAndReduce, public ::testing::WithParamInterface<FitCase> { };

// The preview's frame is one pixel, so a 998 x 898 picture makes an outer size of 1000 x 900.
TEST_P(PreviewFitCases, FitsTheOuterSize)
{
    const FitCase& c = GetParam();
    // The pictures go through the same window, so a stretch left on by the first is still in force
    // for the second.
    for (const QSize size : c.pictures)
        open(picture(size.width(), size.height()));
    const ImageControl& preview = window->Image1->control();
    // 400 / 3 has no exact float, so the sizes are compared with a small tolerance.
    EXPECT_FLOAT_EQ(preview.Width(), c.width);
    EXPECT_FLOAT_EQ(preview.Height(), c.height);
    EXPECT_EQ(window->state.FitDivisorWide, c.wide);
    EXPECT_EQ(window->state.FitDivisorTall, c.tall);
    EXPECT_EQ(preview.Stretch(), c.stretch);
    // The fit sizes the preview only; the picture keeps its own size.
    EXPECT_EQ(preview.Picture().image().size(), c.pictures.back());
    EXPECT_TRUE(prompts.messages.empty());
}

// The width comes first and its divisor shrinks both sides: 1000 x 900 is divided by 1000 / 500 =
// 2 to 500 x 450, and the height then gets 1. Quotients round half to even: 750 / 500 = 1.5 and
// 1250 / 500 = 2.5 both give 2, while 700 / 500 = 1.4 gives 1. After a fit the preview is
// stretched, so a small second picture takes over the 500 x 450; after a small first picture it
// still follows the next one's own size.
INSTANTIATE_TEST_SUITE_P(
    Open, PreviewFitCases,
    ::testing::Values(FitCase{"WideThenSlightlyTall", {{998, 898}}, 500, 450, 2, 1, true},
                      FitCase{"TallOnly", {{398, 1198}}, 400.0f / 3, 400, 0, 3, true},
                      FitCase{"OneAndAHalfGoesToTwo", {{748, 298}}, 375, 150, 2, 0, true},
                      FitCase{"TwoAndAHalfGoesToTwo", {{1248, 298}}, 625, 150, 2, 0, true},
                      FitCase{"BelowOneAndAHalfKeepsTheSize", {{698, 298}}, 700, 300, 1, 0, true},
                      FitCase{"OuterExactly500RunsNoFit", {{498, 298}}, 500, 300, 0, 0, false},
                      FitCase{"FrameMakesIt502", {{500, 298}}, 502, 300, 1, 0, true},
                      FitCase{"SecondOpenAfterAFitIsStretched", {{998, 898}, {200, 100}}, 500, 450, 2, 1, true},
                      FitCase{"SmallPictureFirst", {{298, 198}, {998, 798}}, 500, 400, 2, 0, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OpenAndReduce, OpenAsksWithTheThreeEntriesAndStartsFromTheLastName)
{
    const QString first = picture(20, 10);
    // The first request is answered and the second cancelled; both are recorded, so the second
    // shows which name the dialog starts from.
    open(first);
    prompts.cancelFile();
    click(window->Command1);
    ASSERT_EQ(prompts.fileRequests.size(), 2u);
    for (const FileDialogRequest& request : prompts.fileRequests) {
        EXPECT_EQ(request.kind, FileDialogRequest::Kind::Open);
        EXPECT_EQ(request.nameFilters,
                  QStringList({QStringLiteral("すべてのファイル (*.*)"), QStringLiteral("jpg ファイル (*.jpg)"),
                               QStringLiteral("ビットマップ ファイル (*.bmp)")}));
        EXPECT_EQ(request.selectedFilter, 1);
    }
    EXPECT_TRUE(prompts.fileRequests[0].fileName.isEmpty());
    EXPECT_EQ(prompts.fileRequests[1].fileName, first);
}

TEST_F(OpenAndReduce, OpenBringsBackTheStartLayoutAndLeavesTheSizeChoice)
{
    // A full run and some typed text come first, so that there is something for the next open to
    // hide and to clear.
    openAndReduce(30, 20, QStringLiteral("50%"));
    window->Text1->setText(QStringLiteral("3"));
    window->Text5->setText(QStringLiteral("4"));
    open(picture(40, 30));
    Form1& w = *window;
    // The widgets have different classes, so the list needs its element type spelled out; the loop
    // could not deduce one from the bare braces.
    for (QWidget* hidden : std::initializer_list<QWidget*>{w.Picture1, w.Picture2, w.Command3, w.Command5, w.Combo1,
                                                           w.Label5, w.Image2, w.Label1, w.Text1, w.Text6})
        EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(w.Image1->isVisible());
    for (QLineEdit* text : {w.Text1, w.Text2, w.Text3, w.Text4, w.Text5, w.Text6})
        EXPECT_TRUE(text->text().isEmpty());
    EXPECT_EQ(w.Combo1->count(), 5);
    // The size choice survives an open, unlike the six text fields, which are emptied.
    EXPECT_EQ(w.Combo1->currentText(), QStringLiteral("50%"));
    EXPECT_EQ(w.Command5->text(), QStringLiteral("決定"));
    EXPECT_EQ(w.Label5->text(), QStringLiteral("サイズ"));
    EXPECT_EQ(w.Image1->control().Picture().image().size(), QSize(40, 30));
}

TEST_F(OpenAndReduce, FailedOpenEndsSilentlyAndKeepsThePreview)
{
    QFile words(dir.filePath(QStringLiteral("words.jpg")));
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    words.write("not a picture");
    words.close();
    // Three ways for an open to give no picture: no name at all, a file whose content cannot be
    // decoded, and a name with no file behind it.
    const struct {
        const char* name;
        std::optional<QString> answer; // nothing: the dialog is cancelled
    } cases[] = {
        {"cancel", std::nullopt},
        {"not a picture", words.fileName()},
        {"missing", dir.filePath(QStringLiteral("nowhere.png"))},
    };
    open(picture(998, 898));
    const ImageControl& preview = window->Image1->control();
    // The handle identifies the loaded picture, so an unchanged handle means that the preview
    // still holds the very same one.
    const std::int64_t handle = preview.Picture().Handle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round first leaves the start layout and fills a field. The checks below then show
        // that even a failed open brings the layout back and clears the text, while the size
        // choice, the preview and its divisors stay.
        click(window->Command4);
        window->Combo1->setEditText(QStringLiteral("35%"));
        window->Text2->setText(QStringLiteral("7"));
        if (c.answer)
            prompts.answerFile(*c.answer);
        else
            prompts.cancelFile();
        click(window->Command1);
        EXPECT_EQ(preview.Picture().Handle(), handle);
        EXPECT_EQ(preview.Width(), 500.0f);
        EXPECT_EQ(preview.Height(), 450.0f);
        EXPECT_TRUE(preview.Stretch());
        EXPECT_TRUE(window->Image1->isVisible());
        EXPECT_FALSE(window->Picture1->isVisible());
        EXPECT_FALSE(window->Combo1->isVisible());
        EXPECT_TRUE(window->Text2->text().isEmpty());
        EXPECT_EQ(window->Combo1->currentText(), QStringLiteral("35%"));
        EXPECT_EQ(window->state.FitDivisorWide, 2);
        EXPECT_EQ(window->state.FitDivisorTall, 1);
    }
    EXPECT_TRUE(prompts.messages.empty());
}

#if !defined(Q_OS_WIN)
// 開く of a FIFO that no one writes to, or of a terminal that no one types into, returns at once: the window
// is never held waiting for data, and the preview stays.
TEST_F(OpenAndReduce, OpenOfWhatIsNoFileReturnsAtOnce)
{
    open(picture(40, 30));
    const std::int64_t handle = window->Image1->control().Picture().Handle();
    std::unique_ptr<test::BlockingNonFile> things[] = {test::fifoWithoutWriter(dir.path()), test::silentTerminal()};
    for (const std::unique_ptr<test::BlockingNonFile>& thing : things) {
        // Checked before the loop body uses the pointer, since the next line already reads its
        // path.
        ASSERT_NE(thing, nullptr) << "the system gives none";
        SCOPED_TRACE(thing->path().toStdString());
        EXPECT_TRUE(test::returnsOnItsOwn([&] { open(thing->path()); }, *thing)) << "開く waited on it";
        EXPECT_EQ(window->Image1->control().Picture().Handle(), handle);
    }
    EXPECT_TRUE(prompts.messages.empty());
}
#endif

TEST_F(OpenAndReduce, OpenWithoutMemoryForThePictureSaysSoAndKeepsThePreview)
{
    // The destructor switches the injection off on every way out, including a failed ASSERT, so
    // that a failure still pending cannot hit a later test in the same process.
    struct NoInjectionLeft {
        ~NoInjectionLeft() { tessly::testing::failNextImageAllocations(0); }
    } noInjectionLeft;
    QImage translucent(40, 30, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 200, 30, 128));
    const struct {
        const char* name;
        QString file;
    } cases[] = {
        {"a JPEG, decoded into the picture's own block", dir.filePath(QStringLiteral("photo.jpg"))},
        {"a PNG with alpha, converted into one", dir.filePath(QStringLiteral("translucent.png"))},
    };
    // Both files are written and the first picture is opened before any failure is armed;
    // otherwise this preparation would use it up.
    test::writeImage(patternImage(40, 30), cases[0].file, "JPG");
    test::writeImage(translucent, cases[1].file, "PNG");
    open(picture(998, 898));
    const ImageControl& preview = window->Image1->control();
    const std::int64_t handle = preview.Picture().Handle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up over the rounds, so the list is emptied for the count of one to belong
        // to this case.
        prompts.messages.clear();
        tessly::testing::failNextImageAllocations(1);
        open(c.file);
        // Disarmed right after the open, so that an allocation in the checks cannot fail in its
        // place.
        tessly::testing::failNextImageAllocations(0);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("メモリが足りません"));
        EXPECT_EQ(prompts.messages[0].buttons, MessageButtons::Ok);
        EXPECT_EQ(preview.Picture().Handle(), handle);
        EXPECT_EQ(preview.Width(), 500.0f);
        EXPECT_EQ(preview.Height(), 450.0f);
        EXPECT_TRUE(window->Image1->isVisible());
    }
    // The window goes on: the same file opens once the memory is there.
    prompts.messages.clear();
    open(cases[1].file);
    EXPECT_TRUE(prompts.messages.empty());
    // A new handle shows that the picture was really replaced this time, not merely that no
    // message came up.
    EXPECT_NE(preview.Picture().Handle(), handle);
    EXPECT_EQ(preview.Picture().image().size(), QSize(40, 30));
}

TEST_F(OpenAndReduce, ProcessWithoutAPictureDoesNothing)
{
    click(window->Command4);
    EXPECT_FALSE(window->Command5->isVisible());
    EXPECT_FALSE(window->Combo1->isVisible());
    EXPECT_FALSE(window->Picture1->isVisible());
    EXPECT_TRUE(window->Image1->isVisible());
    // A handle of 0 means that the box holds no picture.
    EXPECT_EQ(window->Picture1->box().Picture().Handle(), 0);
}

TEST_F(OpenAndReduce, ProcessCopiesThePictureAtItsNaturalSizeWithoutCopyingPixels)
{
    open(picture(998, 898));
    click(window->Command4);
    Form1& w = *window;
    EXPECT_TRUE(w.Command5->isVisible());
    EXPECT_TRUE(w.Combo1->isVisible());
    EXPECT_TRUE(w.Label5->isVisible());
    EXPECT_TRUE(w.Picture1->isVisible());
    EXPECT_FALSE(w.Image1->isVisible());
    const PictureBox& copy = w.Picture1->box();
    // This box adds 4 pixels to each dimension, 998 + 4 = 1002, where the preview's thinner frame
    // adds 2.
    EXPECT_EQ(copy.Width(), 1002.0f);
    EXPECT_EQ(copy.Height(), 902.0f);
    EXPECT_EQ(copy.Picture().Handle(), w.Image1->control().Picture().Handle());
    // Compares addresses, not colours: the box's first row has to lie in the same memory as the
    // opened picture. constBits is used because bits would detach the image and give it a block of
    // its own.
    EXPECT_EQ(reinterpret_cast<const uchar*>(copy.hDC().rowInPlace(0)),
              w.Image1->control().Picture().image().constBits());
    // Repeating the step keeps the same picture in the copy.
    click(w.Command4);
    EXPECT_EQ(copy.Picture().Handle(), w.Image1->control().Picture().Handle());
}

struct SizeCase {
    const char* text;
    // The expected step between sampled pixels: 4 for 25, 3 for 35, 2 for 50.
    int k;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ReduceCases : public OpenAndReduce, public ::testing::WithParamInterface<SizeCase> { };

TEST_P(ReduceCases, ReducesTheWorkingCopyAndShowsTheSelectionInputs)
{
    // The copy is 65 wide, which none of 2, 3 and 4 divides evenly, so the expected widths are
    // fractions such as 32.5 and 16.25.
    openAndReduce(61, 40, QString::fromUtf8(GetParam().text));
    expectReducedBy(GetParam().k);
    EXPECT_FALSE(window->Picture1->isVisible());
    EXPECT_FALSE(window->Image1->isVisible());
    EXPECT_TRUE(window->Picture2->isVisible());
    for (QWidget* input : window->selectionInputs())
        EXPECT_TRUE(input->isVisible());
    EXPECT_TRUE(window->Command5->isVisible());
    // The override cursor is shared by the whole application; one left behind would stay on every
    // window after the run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompts.messages.empty());
}

// The percent sign, a trailing .0 and full-width characters make no difference to the number read.
// The tests are named by index because GoogleTest allows only letters, digits and underscores in a
// name.
INSTANTIATE_TEST_SUITE_P(Sizes, ReduceCases,
                         ::testing::Values(SizeCase{"25%", 4}, SizeCase{"25", 4}, SizeCase{"35%", 3},
                                           SizeCase{"50%", 2}, SizeCase{"50.0%", 2}, SizeCase{"２５％", 4},
                                           SizeCase{"５０．０", 2}),
                         [](const auto& test) { return std::to_string(test.index); });

TEST_F(OpenAndReduce, ThreeQuartersAsksFirstWithTheWaitCursorOn)
{
    bool waiting = false;
    // Looks at the cursor while the question is up; once the click has returned, the cursor is
    // already restored and there is nothing left to see.
    prompts.onNextMessage([&] {
        const QCursor* cursor = QApplication::overrideCursor();
        waiting = cursor && cursor->shape() == Qt::WaitCursor;
    });
    openAndReduce(30, 20, QStringLiteral("75%"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("時間かかるかも"));
    EXPECT_EQ(prompts.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::None);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const PictureBox& working = window->Picture2->box();
    // The outer sizes again: 30 + 4 = 34 gives about 26.15 and 20 + 4 = 24 gives about 18.46.
    EXPECT_FLOAT_EQ(working.Width(), 34.0f / 1.3f);
    EXPECT_FLOAT_EQ(working.Height(), 24.0f / 1.3f);
    // The single-precision positions 1.3 j fall in these pixels.
    EXPECT_EQ(working.Point(7, 3), patternColor(9, 3));
    // Positions are cut down, not rounded: 15 x 1.3 = 19.5 falls in pixel 19, as 3.9 falls in
    // pixel 3 above. For the line, 10 x 1.3f becomes exactly 13 once rounded to a float; the
    // unrounded product, about 12.9999995, would fall in 12.
    EXPECT_EQ(working.Point(15, 10), patternColor(19, 13));
    EXPECT_TRUE(window->Command3->isVisible());
}

TEST_F(OpenAndReduce, ThreeQuartersCancelledLeavesTheWorkingPictureAlone)
{
    for (const bool earlierRun : {false, true}) {
        SCOPED_TRACE(earlierRun ? "after a run at 50 %" : "first run");
        // Each round needs a window without traces of the one before, so the old one is destroyed
        // before the fixture sets up another.
        window.reset();
        SetUp();
        if (earlierRun)
            openAndReduce(30, 20, QStringLiteral("50%"));
        else {
            open(picture(30, 20));
            click(window->Command4);
        }
        const PictureBox& working = window->Picture2->box();
        const float width = working.Width();
        // Taken as a separate copy of the pixels, so that anything drawn later shows up as a
        // difference.
        const QImage before = test::copyPixels(working.hDC());
        bool waiting = false;
        prompts.onNextMessage([&] { waiting = QApplication::overrideCursor() != nullptr; });
        // Queued before the click, as the question comes up and is answered while the click is
        // being handled.
        prompts.answerMessage(MessageAnswer::Cancel);
        chooseSize(QStringLiteral("75%"));
        click(window->Command5);
        EXPECT_TRUE(waiting);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The working copy is in view after a cancel in both rounds, although the earlier run at
        // 50 % had hidden it and shown Picture2.
        EXPECT_TRUE(window->Picture1->isVisible());
        EXPECT_FALSE(window->Picture2->isVisible());
        EXPECT_FALSE(window->Image1->isVisible());
        for (QWidget* stays : window->sizeInputs())
            EXPECT_TRUE(stays->isVisible());
        // A cancelled run neither shows nor hides the selection inputs: they are visible only if
        // the earlier run had brought them up.
        for (QWidget* input : window->selectionInputs())
            EXPECT_EQ(input->isVisible(), earlierRun);
        EXPECT_EQ(working.Width(), width);
        EXPECT_EQ(working.hDC(), before);
    }
}

TEST_F(OpenAndReduce, SizeOutsideTheTableDrawsNothingButShowsTheInputs)
{
    // 100.5 must not be cut down to 100, and 30 must not go to a neighbouring entry; only "25 %x"
    // among these leads to a reduction.
    for (const char* text : {"30", "", "abc", "25 %x", "100.5"}) {
        SCOPED_TRACE(text);
        window.reset();
        SetUp();
        open(picture(30, 20));
        click(window->Command4);
        const QImage before = test::copyPixels(window->Picture2->box().hDC());
        chooseSize(QString::fromLatin1(text));
        click(window->Command5);
        const PictureBox& working = window->Picture2->box();
        // The string view compares characters; comparing the two pointers would not.
        const bool counts = std::string_view(text) == "25 %x";
        if (counts) {
            // The lenient number stops at the blank: 25.
            expectReducedBy(4);
            continue;
        }
        // The size Picture2 has before anything is drawn into it, so an unknown size must not
        // resize it either.
        EXPECT_EQ(working.Width(), 81.0f);
        EXPECT_EQ(working.Height(), 33.0f);
        EXPECT_EQ(working.hDC(), before);
        // The step to the selection still happens, with the untouched picture in view.
        EXPECT_TRUE(window->Picture2->isVisible());
        for (QWidget* input : window->selectionInputs())
            EXPECT_TRUE(input->isVisible());
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(OpenAndReduce, SizeIsReadAsTypedWithoutCompletion)
{
    // One window serves all five texts, since none of them may change anything; a change made by
    // one would also fail the rounds after it.
    open(picture(30, 20));
    click(window->Command4);
    const PictureBox& working = window->Picture2->box();
    const QImage before = test::copyPixels(working.hDC());
    // Each is the first character of an entry, which completion would have turned into "75%", "50%", ...
    for (const char* typed : {"7", "5", "1", "3", "2"}) {
        SCOPED_TRACE(typed);
        chooseSize(QString::fromLatin1(typed));
        click(window->Command5);
        // A "7" completed to "75%" would bring up the question about the long run.
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(working.Width(), 81.0f);
        EXPECT_EQ(working.Height(), 33.0f);
        EXPECT_EQ(working.hDC(), before);
        // The typed text must not be added to the list as a new entry.
        EXPECT_EQ(window->Combo1->count(), 5);
    }
}

TEST_F(OpenAndReduce, SecondRunSamplesTheWorkingCopyAgain)
{
    openAndReduce(61, 40, QStringLiteral("50%"));
    // Something drawn between the runs, as the mosaic would.
    window->Picture2->box().PSet(0, 0, 0x00abcdef);
    // Typed between the runs to show that a second reduction keeps the fields, where opening a
    // picture would clear them.
    window->Text1->setText(QStringLiteral("1"));
    window->Text6->setText(QStringLiteral("2"));
    chooseSize(QStringLiteral("25%"));
    click(window->Command5);
    // Expects the pattern's own colour at (0, 0) too, so the pixel set above must be gone: the
    // samples come from Picture1, not from the earlier result.
    expectReducedBy(4);
    EXPECT_EQ(window->Text1->text(), QStringLiteral("1"));
    EXPECT_EQ(window->Text6->text(), QStringLiteral("2"));
}

TEST_F(OpenAndReduce, WholeSizeThenHalf)
{
    openAndReduce(61, 40, QStringLiteral("100%"));
    const PictureBox& working = window->Picture2->box();
    const PictureBox& copy = window->Picture1->box();
    EXPECT_EQ(working.Width(), copy.Width());
    // At full size the result shares the copy's picture, so this run leaves the handle the same.
    EXPECT_EQ(working.Picture().Handle(), copy.Picture().Handle());
    EXPECT_EQ(working.Point(60, 39), patternColor(60, 39));

    chooseSize(QStringLiteral("50%"));
    click(window->Command5);
    // Sampling has to start from the copy at its full size, whatever size the previous run gave
    // Picture2.
    expectReducedBy(2);
    // The working copy was never drawn on and still shares the opened picture.
    EXPECT_EQ(reinterpret_cast<const uchar*>(copy.hDC().rowInPlace(0)),
              window->Image1->control().Picture().image().constBits());
    EXPECT_EQ(copy.Point(60, 39), patternColor(60, 39));
}

} // namespace
} // namespace tessly
