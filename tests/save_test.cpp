// SPDX-License-Identifier: MIT
#include "app/Messages.h"
#include "export/JpegWriter.h"
#include "support/Fixtures.h"
#include "support/JpegFile.h"
#include "support/JpegLibrarySwitch.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <vector>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#endif

namespace tessly {
namespace {

using test::WindowTest;

// Presses the window's own buttons with scripted answers for the file dialogs, then checks the
// JPEG files that appear in a temporary folder and the messages the program gave. A test that
// needs a picture opens and reduces one first, queues a file name, presses the save button and
// reads the result back with Qt's decoder or from the file's bytes. The window and the prompts are
// shared state within one test, so messages and file requests pile up unless a test clears them.
// The message wording for the failure causes is checked directly, without a window.
class SaveTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, then the folder is checked. A fatal failure here makes
        // GoogleTest skip the test body, so no test runs with an unusable folder.
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    // Only joins the names; nothing is created or looked up, so a path through a subfolder that
    // does not exist can be built too.
    QString pathOf(const QString& name) const { return folder.filePath(name); }

    /// Opens a pattern picture through "開く" and makes the working picture at `size` through "処理" and "決定".
    void makeWorkingPicture(int width, int height, const QString& size)
    {
        const QString source = pathOf(QStringLiteral("source.png"));
        test::writeImage(test::patternImage(width, height), source, "PNG");
        // The answer is queued before the press, because the dialog is asked for and answered
        // while the click is handled.
        prompts.answerFile(source, 2);
        click(window->Command1);
        click(window->Command4);
        window->Combo1->setEditText(size);
        click(window->Command5);
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // later lines still run after a failure here.
        ASSERT_TRUE(window->Picture2->isVisible());
    }

    /// Answers the save dialog with `name` and presses "保存".
    void saveAs(const QString& name)
    {
        // Nothing is checked here, neither success nor failure. The calling test has to look at
        // the folder and at prompts.messages itself.
        prompts.answerFile(name);
        click(window->Command2);
    }

    // Folders and pipes are left out, but hidden files are listed, so a leftover whose name starts
    // with a dot would show.
    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
    /// Everything in the folder, pipes and folders too.
    QStringList entriesInFolder() const
    {
        // On Unix, QDir lists a pipe only when System is asked for; without it the failure test
        // could not see whether its pipe is still there.
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with an empty
    // folder, and the destructor deletes it with its content.
    QTemporaryDir folder;
};

TEST_F(SaveTest, CancelWritesNothingAndSaysNothing)
{
    prompts.cancelFile();
    click(window->Command2);
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(prompts.fileRequests.size(), 1u);
    const FileDialogRequest& request = prompts.fileRequests.front();
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(request.nameFilters, QStringList{QStringLiteral("jpg ファイル (*.jpg)")});
    EXPECT_EQ(request.selectedFilter, 0);
    // The control's string pairs a description with its pattern, divided by bars, while the
    // request above carries the description alone.
    EXPECT_EQ(window->CommonDialog1.Filter, QStringLiteral("jpg ファイル (*.jpg)|*.jpg|"));
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(SaveTest, AtStartTheEmptyBoxIsSavedAtItsDrawableSize)
{
    saveAs(pathOf(QStringLiteral("empty.jpg")));
    const QImage saved(pathOf(QStringLiteral("empty.jpg")));
    // A missing or undecodable file gives a null QImage, so this one line covers both.
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(77, 29)); // an 81 x 33 box less its frame
    EXPECT_TRUE(prompts.messages.empty());
}

// The file 保存 writes is at quality 50: its tables are Annex K's own, which only quality 50 gives.
TEST_F(SaveTest, TheSavedFileIsAtQualityFifty)
{
    makeWorkingPicture(64, 48, QStringLiteral("50%"));
    saveAs(pathOf(QStringLiteral("quality.jpg")));
    QFile saved(pathOf(QStringLiteral("quality.jpg")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    std::vector<int> ids;
    const auto tables = test::quantTablesOf(test::segmentsOf(saved.readAll()), ids);
    // The tables come as an optional, so this must stop the test before the two lines below
    // dereference it.
    ASSERT_TRUE(tables.has_value());
    // In libjpeg's scaling, quality 50 means 200 - 2 x 50 = 100 percent, which leaves the base
    // table unchanged; 51 would give 98 percent and 49 would give 102.
    EXPECT_EQ((*tables)[0], test::scaledTable(test::kLuminanceTable, 50));
    EXPECT_EQ((*tables)[1], test::scaledTable(test::kChrominanceTable, 50));
}

TEST_F(SaveTest, WritesTheWorkingPictureWithItsMosaicEvenWhenHidden)
{
    makeWorkingPicture(120, 80, QStringLiteral("50%"));
    const PictureBox& picture = window->Picture2->box();
    // The corners (0, 0) and (40, 20) with one column and one row make a single cell. The end
    // corner is exclusive: the cell's last pixel is (39, 19).
    window->Text1->setText("0");
    window->Text2->setText("0");
    window->Text3->setText("40");
    window->Text4->setText("20");
    window->Text5->setText("1");
    window->Text6->setText("1");
    click(window->Command3);
    const Color cell = picture.Point(0, 0);
    // Fatal, so that the file is compared only with a picture that is known to hold the flat cell.
    ASSERT_EQ(picture.Point(39, 19), cell);

    // Hiding comes after the mosaic and before the save, so the save has to take the picture from
    // the box and not from what is visible.
    window->Picture2->hide();
    const QString target = pathOf(QStringLiteral("mosaic.jpg"));
    saveAs(target);
    QImage saved(target);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), qRound(picture.ScaleWidth()));
    EXPECT_EQ(saved.height(), qRound(picture.ScaleHeight()));
    saved = saved.convertToFormat(QImage::Format_RGB32);
    // The mosaic's cell is one flat colour in the file too, apart from the encoder's small error.
    const QColor expected = QColor::fromRgb(rgb32FromColor(cell));
    // All three points lie in 8 x 8 blocks that are wholly inside the 40 x 20 cell; (35, 15), for
    // one, is in columns 32 to 39 and rows 8 to 15.
    for (const QPoint at : {QPoint(5, 5), QPoint(30, 10), QPoint(35, 15)}) {
        const QColor got = saved.pixelColor(at);
        EXPECT_NEAR(got.red(), expected.red(), 12);
        EXPECT_NEAR(got.green(), expected.green(), 12);
        EXPECT_NEAR(got.blue(), expected.blue(), 12);
    }
}

// An editor's eraser leaves alpha 0 over the old colours: a loud magenta in the right half here, from a
// column where the JPEG's 16-pixel blocks start, so that no block mixes the halves.
TEST_F(SaveTest, WhatATransparentHalfHidesStaysOutOfTheSavedFile)
{
    constexpr int kErasedFrom = 48;
    // ARGB32 is not premultiplied, so the magenta survives under alpha 0. A premultiplied format
    // would turn those pixels to zero and leave nothing hidden to find.
    QImage erased(96, 64, QImage::Format_ARGB32);
    for (int y = 0; y < erased.height(); ++y)
        for (int x = 0; x < erased.width(); ++x)
            erased.setPixel(x, y, x < kErasedFrom ? qRgba(40, 90, 160, 255) : qRgba(255, 0, 255, 0));
    const QString source = pathOf(QStringLiteral("erased.png"));
    test::writeImage(erased, source, "PNG");
    prompts.answerFile(source, 2);
    click(window->Command1);
    click(window->Command4);
    // At 100% the saved size equals the source's, so the edge stays at column 48, which is 3 x 16.
    // A reduced size would move it off the block boundary.
    window->Combo1->setEditText(QStringLiteral("100%"));
    click(window->Command5);
    ASSERT_TRUE(window->Picture2->isVisible());
    const QString target = pathOf(QStringLiteral("erased.jpg"));
    saveAs(target);
    ASSERT_TRUE(prompts.messages.empty());

    const QImage saved = QImage(target).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), erased.size());
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            // The decoder smooths colour across the two columns at the edge; everywhere else, the encoder's
            // small error aside, the file shows white where the picture was erased and its colour elsewhere.
            if (x == kErasedFrom - 1 || x == kErasedFrom)
                continue;
            const QColor got = saved.pixelColor(x, y);
            const QColor want = x < kErasedFrom ? QColor(40, 90, 160) : QColor(Qt::white);
            // Fatal, so that a wrong picture stops at its first bad pixel instead of reporting
            // thousands; the streamed position tells which one.
            ASSERT_NEAR(got.red(), want.red(), 12) << x << "," << y;
            ASSERT_NEAR(got.green(), want.green(), 12) << x << "," << y;
            ASSERT_NEAR(got.blue(), want.blue(), 12) << x << "," << y;
        }
    }
}

TEST_F(SaveTest, KeepsTheNameAsGivenAndJapaneseNamesExactly)
{
    makeWorkingPicture(40, 30, QStringLiteral("100%"));
    // Both names are saved from the same working picture, so the second round also shows that a
    // save leaves the picture usable.
    for (const QString& name : {QStringLiteral("no-extension"), QStringLiteral("モザイク済み 写真.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        saveAs(pathOf(name));
        EXPECT_TRUE(filesInFolder().contains(name));
        // The reader recognises the format from the content when the name has no suffix to go by.
        EXPECT_EQ(QImageReader(pathOf(name)).size(), QSize(40, 30));
    }
    EXPECT_FALSE(filesInFolder().contains(QStringLiteral("no-extension.jpg")));
}

TEST_F(SaveTest, DialogStartsFromTheLastOpenedOrSavedName)
{
    makeWorkingPicture(40, 30, QStringLiteral("100%"));
    const QString opened = pathOf(QStringLiteral("source.png"));
    prompts.cancelFile();
    click(window->Command2);
    EXPECT_EQ(prompts.fileRequests.back().fileName, opened);

    const QString saved = pathOf(QStringLiteral("kept.jpg"));
    saveAs(saved);
    prompts.cancelFile();
    click(window->Command2);
    // The save has replaced the opened name as the starting point.
    EXPECT_EQ(prompts.fileRequests.back().fileName, saved);

    prompts.cancelFile();
    click(window->Command1);
    // The open dialog shares that name with the save dialog, and the cancelled save just before
    // has not changed it.
    EXPECT_EQ(prompts.fileRequests.back().fileName, saved);
}

TEST_F(SaveTest, AFailedSaveNamesTheFileAndTheCauseAndLeavesNoFileBehind)
{
    makeWorkingPicture(40, 30, QStringLiteral("100%"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a-folder")));

    // `name` only labels the failure output; `reason` is the last line expected in the message.
    struct Case {
        const char* name;
        QString target;
        QString reason;
    };
    std::vector<Case> cases = {
        {"a folder of that name", pathOf(QStringLiteral("a-folder")),
         QStringLiteral("同じ名前のフォルダーがあります。")},
        {"no such folder", pathOf(QStringLiteral("missing/写真.jpg")),
         QStringLiteral("保存先のフォルダーが見つかりません。")},
    };
    const QString notAFile = QStringLiteral("保存できるのはファイルだけです。デバイスなどには保存できません。");
#if !defined(Q_OS_WIN)
    // One more than a file system takes in one name. Under Wine, where the Windows tests run, such a name
    // fails as a missing file instead.
    cases.push_back({"name too long", pathOf(QString(256, u'n')), QStringLiteral("ファイル名が長すぎます。")});
    // Opening a pipe for writing normally waits for a reader, and there is none here, so a save
    // that simply opened this target would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pathOf(QStringLiteral("a-pipe"))).constData(), 0644), 0);
    cases.push_back({"a named pipe", pathOf(QStringLiteral("a-pipe")), notAFile});
#else
    cases.push_back({"the null device", pathOf(QStringLiteral("NUL")), notAFile});
#endif
    // Taken after the folder and the pipe are made, so that any difference later comes from a
    // save.
    const QStringList before = entriesInFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages accumulate over the loop, so without this the count of one would hold for the
        // first case only.
        prompts.messages.clear();
        saveAs(c.target);
        ASSERT_EQ(prompts.messages.size(), 1u);
        // The two-argument arg() fills both places in one pass, so a percent sign in the path is
        // not taken for a placeholder.
        EXPECT_EQ(prompts.messages.front().text,
                  QStringLiteral("保存できませんでした。\n%1\n%2").arg(QDir::toNativeSeparators(c.target), c.reason));
        EXPECT_EQ(prompts.messages.front().title, QStringLiteral("Tessly"));
        EXPECT_EQ(prompts.messages.front().icon, MessageIcon::Critical);
        // entryList sorts by name by default, so equal content gives equal lists. A half-written
        // or temporary file would make them differ.
        EXPECT_EQ(entriesInFolder(), before);
    }
    // The name lists would also match if a file had taken the folder's place, so the kind of entry
    // is checked separately.
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("a-folder"))).isDir());
#if !defined(Q_OS_WIN)
    EXPECT_FALSE(QFileInfo(pathOf(QStringLiteral("a-pipe"))).isFile());
#endif
}

TEST(SaveFailureMessage, SaysEveryCauseInJapaneseAndKeepsTheSystemsWordsForOthers)
{
    // The result holds the kind of failure, a detail text and, for a refused file, the kind of
    // file error; the other failures carry no such kind.
    struct Case {
        const char* name;
        JpegSaveResult result;
        QString reason;
    };
    const QString system = QStringLiteral("Input/output error");
    // The known file errors are given the system's words as well, which must not appear in their
    // reason. Only the kind Other passes them through.
    const Case cases[] = {
        {"no permission",
         {JpegFailure::FileRefused, system, FileErrorKind::NoPermission},
         QStringLiteral("このファイルまたはフォルダーに書き込む権限がありません。")},
        {"read-only",
         {JpegFailure::FileRefused, system, FileErrorKind::ReadOnlyFileSystem},
         QStringLiteral("読み取り専用のドライブには書き込めません。")},
        {"disk full",
         {JpegFailure::FileRefused, system, FileErrorKind::DiskFull},
         QStringLiteral("ディスクの空き容量が足りません。")},
        {"name too long",
         {JpegFailure::FileRefused, system, FileErrorKind::NameTooLong},
         QStringLiteral("ファイル名が長すぎます。")},
        {"folder",
         {JpegFailure::FileRefused, system, FileErrorKind::IsFolder},
         QStringLiteral("同じ名前のフォルダーがあります。")},
        {"no folder",
         {JpegFailure::FileRefused, system, FileErrorKind::FolderMissing},
         QStringLiteral("保存先のフォルダーが見つかりません。")},
        {"not a file",
         {JpegFailure::FileRefused, {}, FileErrorKind::NotAFile},
         QStringLiteral("保存できるのはファイルだけです。デバイスなどには保存できません。")},
        {"other cause: the system's words", {JpegFailure::FileRefused, system, FileErrorKind::Other}, system},
        {"no encoder",
         {JpegFailure::EncoderNotFound, QStringLiteral("libjpeg.so.62: cannot open"), std::nullopt},
         QStringLiteral("JPEG エンコーダーが見つかりません: libjpeg.so.62: cannot open")},
        {"encoder without a function",
         {JpegFailure::EncoderLacks, QStringLiteral("libjpeg.so.62: jpeg_set_quality"), std::nullopt},
         QStringLiteral("JPEG エンコーダーに必要な関数がありません: libjpeg.so.62: jpeg_set_quality")},
        {"encoder error",
         {JpegFailure::EncoderError, QStringLiteral("Bogus marker length"), std::nullopt},
         QStringLiteral("JPEG エンコーダーのエラー: Bogus marker length")},
        {"write failed",
         {JpegFailure::WriteFailed, system, std::nullopt},
         QStringLiteral("書き込みに失敗しました: Input/output error")},
        {"nothing to save", {JpegFailure::NothingToSave, {}, std::nullopt}, QStringLiteral("保存する画像がありません")},
        {"no pixels",
         {JpegFailure::NoPixels, QStringLiteral("0 × 5"), std::nullopt},
         QStringLiteral("画像の大きさ 0 × 5 には画素がありません")},
    };
    // A name that looks like a placeholder is shown as it is.
    const QString name = QStringLiteral("/home/user/写真 %1 %2.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text is joined with plus signs and not with arg(), so the %1 and %2 in the
        // name cannot be replaced in the expectation itself.
        EXPECT_EQ(messages::saveFailed(name, c.result), QStringLiteral("保存できませんでした。\n")
                                                            + QDir::toNativeSeparators(name) + QStringLiteral("\n")
                                                            + c.reason);
    }
}

TEST_F(SaveTest, WithoutTheEncoderOnlySavingFails)
{
    testing::setJpegLibrary("tessly-no-such-encoder");
    makeWorkingPicture(40, 30, QStringLiteral("50%"));
    const QString target = pathOf(QStringLiteral("never.jpg"));
    saveAs(target);
    // Put back before the first ASSERT in this body, since a failing one returns at once and would
    // leave later tests in this process without an encoder.
    testing::resetJpegLibrary();

    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages.front().text.startsWith(QStringLiteral("保存できませんでした。")));
    EXPECT_FALSE(QFileInfo::exists(target));
    // Opening and reducing worked all the same.
    EXPECT_EQ(window->Picture2->box().ScaleWidth(), 40.0f / 2.0f + 2.0f - 4.0f);

    // The same save again, now with the encoder back: the earlier failure must not be remembered.
    saveAs(target);
    EXPECT_EQ(QImageReader(target).size().width(), qRound(window->Picture2->box().ScaleWidth()));
}

} // namespace
} // namespace tessly

namespace tessly {
namespace {

// The whole workflow by real clicks, drags and keys, grabbed as a person would see the window; with
// TESSLY_SCREENSHOT_WORKING set, also written there (the README's second picture).
TEST_F(SaveTest, WorkingLayoutAsDrawn)
{
    QImage photo(360, 260, QImage::Format_RGB32);
    // The gradient makes neighbouring cells differ: pixel (80, 60) is (80, 110, 172), while (100,
    // 60), where the next cell begins, is (90, 110, 168).
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(40 + x / 2, 90 + y / 3, 200 - (x + y) / 5));
    const QString source = pathOf(QStringLiteral("photo.png"));
    test::writeImage(photo, source, "PNG");
    prompts.answerFile(source, 2);
    click(window->Command1);
    click(window->Command4);
    click(window->Command5); // 100%

    // The frame takes 2 pixels, so the drag runs from picture pixel (80, 60) to (240, 180). That
    // is 160 x 120, which 8 columns and 6 rows divide into cells of 20 x 20.
    QTest::mousePress(window->Picture2, Qt::LeftButton, Qt::NoModifier, {82, 62});
    QTest::mouseMove(window->Picture2, {242, 182});
    QTest::mouseRelease(window->Picture2, Qt::LeftButton, Qt::NoModifier, {242, 182});
    QTest::keyClicks(window->Text5, "8");
    QTest::keyClicks(window->Text6, "6");
    click(window->Command3);
    // The drag filled this box: 242 less the frame's 2.
    ASSERT_EQ(window->Text3->text(), QStringLiteral("240"));
    ASSERT_TRUE(prompts.messages.empty());

    // Widget coordinates are used below as pixels of this image, which fits only a device pixel
    // ratio of 1.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The first cell, 20 x 20 pixels from (80, 60) of the picture, is one colour on the screen.
    const QPoint cell = window->Picture2->mapTo(window.get(), QPoint(2 + 80, 2 + 60));
    const QRgb flat = shot.pixel(cell);
    // A cell takes the colour of its own top-left pixel, not an average.
    EXPECT_EQ(flat, photo.pixel(80, 60));
    // Offset 19 is the cell's last pixel and offset 20 the first of the next, so together these
    // two lines fix its width.
    EXPECT_EQ(shot.pixel(cell + QPoint(19, 19)), flat);
    EXPECT_NE(shot.pixel(cell + QPoint(20, 0)), flat);
    for (QWidget* shown :
         std::initializer_list<QWidget*>{window->Text1, window->Text6, window->Command3, window->Image2})
        EXPECT_TRUE(shown->isVisible());

    // Unset gives an empty string, and then no file is written. Otherwise the path's suffix
    // chooses the image format.
    const QString path = qEnvironmentVariable("TESSLY_SCREENSHOT_WORKING");
    if (!path.isEmpty()) {
        EXPECT_TRUE(shot.save(path));
    }
}

} // namespace
} // namespace tessly
