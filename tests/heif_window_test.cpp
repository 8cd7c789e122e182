// SPDX-License-Identifier: MIT
// HEIC and AVIF photos through the real window: opened, worked on and saved as a user does; refused the way
// any unreadable file is.
#include "app/SystemFileDialog.h"
#include "platform/PictureDecoder.h"
#include "support/FailingAllocations.h"
#include "support/Fixtures.h"
#include "support/HeifFixtures.h"
#include "support/HeifLibrarySwitch.h"
#include "support/HeifSamples.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdlib>
#include <functional>

namespace tessly {
namespace {

namespace heif = test::heif;

class HeifWindow : public test::WindowTest {
protected:
    void SetUp() override
    {
        if (!testing::heifLibraryFound())
            GTEST_SKIP() << "libheif is not installed";
        ASSERT_TRUE(dir.isValid());
        test::WindowTest::SetUp();
    }

    void TearDown() override
    {
        tessly::testing::resetHeifLibrary();
        tessly::testing::failNextImageAllocations(0);
        test::WindowTest::TearDown();
    }

    QString write(const QString& name, const QByteArray& bytes) { return test::writeBytes(dir.filePath(name), bytes); }

    /// Stands in a machine whose libheif is `library`, or the system's for an empty name: for the window's
    /// own process and for its decoders, which are then the tests' own (they take the choice made here).
    static void useHeifLibrary(const std::string& library)
    {
        if (library.empty())
            tessly::testing::resetHeifLibrary();
        else
            tessly::testing::setHeifLibrary(library);
#if defined(TESSLY_TEST_DECODER)
        setDecoderProgram(QString::fromUtf8(library.empty() ? TESSLY_DECODER : TESSLY_TEST_DECODER));
#endif
    }

    /// Opens `file` through "開く", picked under "すべてのファイル (*.*)".
    void open(const QString& file)
    {
        prompts.answerFile(file, 1);
        click(window->Command1);
    }

    /// "処理", "決定" at 100 % and "保存" under `target`.
    void workAndSave(const QString& target)
    {
        click(window->Command4);
        window->Combo1->setEditText(QStringLiteral("100%"));
        click(window->Command5);
        ASSERT_TRUE(window->Picture2->isVisible());
        prompts.answerFile(target);
        click(window->Command2);
    }

    QTemporaryDir dir;
};

// Every pixel of the saved file shows the gradient that libheif decodes from the photo (the reader's tests
// check that decode pixel for pixel), the encoder's small error aside.
void expectSavedGradient(const QString& saved, QSize size, const std::function<bool(int, int)>& skip = {})
{
    const QImage image = QImage(saved).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), size);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (skip && skip(x, y))
                continue;
            const heif::Sample want = heif::gradientPixel(x, y);
            const QColor got = image.pixelColor(x, y);
            ASSERT_NEAR(got.red(), int(want.red), 12) << x << "," << y;
            ASSERT_NEAR(got.green(), int(want.green), 12) << x << "," << y;
            ASSERT_NEAR(got.blue(), int(want.blue), 12) << x << "," << y;
        }
    }
}

TEST_F(HeifWindow, OpensAHeicAndAnAvifAndSavesWhatTheyShow)
{
    const struct {
        const char* fixture;
        const char* name;
        QSize size;
    } cases[] = {
        {heif::kGridFile, "IMG_0001.HEIC", {heif::kGridWidth, heif::kGridHeight}},
        {heif::kGradientAvifFile, "写真.jpg", {heif::kGradientAvifSide, heif::kGradientAvifSide}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(write(QString::fromUtf8(c.name), test::heifFixture(c.fixture)));
        const ImageControl& preview = window->Image1->control();
        ASSERT_EQ(preview.Picture().image().size(), c.size);
        const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
        workAndSave(saved);
        EXPECT_TRUE(prompts.messages.empty());
        expectSavedGradient(saved, c.size);
    }
}

// A HEIF file that is not read leaves the window as a file that is no picture does: the start layout, the
// earlier picture in the preview, no message.
TEST_F(HeifWindow, ARefusedFileChangesNothingAndSaysNothing)
{
    const QByteArray grid = test::heifFixture(heif::kGridFile);
    QByteArray claim = grid;
    qToBigEndian<quint32>(16385, claim.data() + claim.indexOf("ispe") + 8);
    qToBigEndian<quint32>(16384, claim.data() + claim.indexOf("ispe") + 12);
    QByteArray damaged = grid;
    for (qsizetype at = damaged.indexOf("hvcC"); at < damaged.indexOf("hvcC") + 40; ++at)
        damaged[at] = char(damaged[at] ^ 0x5a);
    const struct {
        const char* name;
        QByteArray bytes;
        bool withoutLibheif = false;
    } cases[] = {
        {"words, not pixels", "these are words, not pixels\n"}, {"a cut-off HEIC", grid.left(grid.size() * 2 / 3)},
        {"a HEIC whose coding set-up is damaged", damaged},     {"a HEIC that claims more than 2^28 pixels", claim},
        {"a HEIC on a machine without libheif", grid, true},
    };
    const QString earlier = write(QStringLiteral("earlier.avif"), test::heifFixture(heif::kGradientAvifFile));
    open(earlier);
    const ImageControl& preview = window->Image1->control();
    const std::int64_t handle = preview.Picture().Handle();
    ASSERT_NE(handle, 0);
    const float width = preview.Width();
    const float height = preview.Height();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click(window->Command4);
        ASSERT_TRUE(window->Picture1->isVisible());
        if (c.withoutLibheif)
            useHeifLibrary("libtessly-no-such-library.so.1");
        open(write(QStringLiteral("refused.heic"), c.bytes));
        useHeifLibrary({});
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(preview.Picture().Handle(), handle);
        EXPECT_EQ(preview.Width(), width);
        EXPECT_EQ(preview.Height(), height);
        EXPECT_TRUE(window->Image1->isVisible());
        EXPECT_FALSE(window->Picture1->isVisible());
        EXPECT_FALSE(window->Combo1->isVisible());
    }
}

TEST_F(HeifWindow, WithoutMemoryForThePhotoSaysSoAndKeepsThePreview)
{
    open(write(QStringLiteral("earlier.avif"), test::heifFixture(heif::kGradientAvifFile)));
    const ImageControl& preview = window->Image1->control();
    const std::int64_t handle = preview.Picture().Handle();
    const QString photo = write(QStringLiteral("photo.heic"), test::heifFixture(heif::kGridFile));
    tessly::testing::failNextImageAllocations(1);
    open(photo);
    tessly::testing::failNextImageAllocations(0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("メモリが足りません"));
    EXPECT_EQ(preview.Picture().Handle(), handle);
    prompts.messages.clear();
    open(photo);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(preview.Picture().image().size(), QSize(heif::kGridWidth, heif::kGridHeight));
}

// The whole program with its real dialogs, typed into as a user does (support/DialogSession.cpp): the photo
// opens, takes the session's mosaic and is saved; outside the mosaic the saved file shows the photo.
TEST_F(HeifWindow, ASessionThroughTheRealDialogsOpensAndSavesAHeic)
{
    const QString photo = write(QStringLiteral("IMG_0002.HEIC"), test::heifFixture(heif::kGridFile));
    const QString saved = dir.filePath(QStringLiteral("モザイク済み.jpg"));
    QProcess session;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The system's own dialog is shown on the platform the tests run on; Qt's is typed into offscreen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       usesSystemFileDialog() ? QGuiApplication::platformName() : QStringLiteral("offscreen"));
    session.setProcessEnvironment(environment);
    session.start(QStringLiteral(TESSLY_DIALOG_SESSION), {photo, saved});
    ASSERT_TRUE(session.waitForFinished(120000)) << "the session did not end";
    EXPECT_EQ(session.exitCode(), 0) << session.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo(saved).isFile());
    // The session drags from (10, 10) to (90, 60) of the working picture; the encoder's blocks of 16 reach a
    // few pixels past the mosaic's edge.
    expectSavedGradient(saved, {heif::kGridWidth, heif::kGridHeight},
                        [](int x, int y) { return x >= 2 && x < 98 && y >= 2 && y < 68; });
}

} // namespace
} // namespace tessly
