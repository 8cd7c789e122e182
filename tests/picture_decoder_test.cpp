// SPDX-License-Identifier: MIT
// Files read the window's way, in a decoder process of their own: the same pictures as the loader reads
// in-process, the same refusals, no pixel of an earlier picture, and nothing a decoder does (dies, hangs,
// lies) reaching the window as more than a refusal. The filter the decoder locks itself in is tried by a
// program that tries to escape it, and the decoder under a user's limits of processes and memory.
#include "platform/PictureDecoder.h"
#include "processing/CommandError.h"
#include "processing/PictureLoader.h"
#include "support/ColourFixtures.h"
#include "support/FailingAllocations.h"
#include "support/Fixtures.h"
#include "support/HeifFixtures.h"
#include "support/HeifLibrarySwitch.h"
#include "support/HeifSamples.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#if !defined(Q_OS_WIN)
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace tessly {
namespace {

namespace heif = test::heif;

QByteArray encode(const QImage& image, const char* format,
                  QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    writer.setTransformation(turn);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QImage withAlpha(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 7 % 256, y * 11 % 256, (x + y) % 256, (x * y) % 256));
    return image;
}

class PictureDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        setDecoderProgram(QString::fromUtf8(TESSLY_DECODER));
        testing::failNextImageAllocations(0);
    }
    QString write(const QString& name, const QByteArray& bytes) { return test::writeBytes(dir.filePath(name), bytes); }

    QTemporaryDir dir;
};

// ---- What comes back

TEST_F(PictureDecoderTest, GivesThePicturesTheLoaderGivesPixelForPixel)
{
    const bool heifThere = testing::heifLibraryFound();
    const struct {
        const char* name;
        QByteArray bytes;
        bool heif = false;
    } cases[] = {
        {"a.jpg", encode(test::patternImage(301, 203), "JPG")},
        {"turned.jpg", encode(test::patternImage(64, 48), "JPG", QImageIOHandler::TransformationRotate90)},
        {"a.png", encode(test::patternImage(37, 21), "PNG")},
        {"alpha.png", encode(withAlpha(33, 17), "PNG")},
        {"a.bmp", encode(test::patternImage(37, 21), "BMP")},
        {"a.tif", encode(test::patternImage(20, 10), "TIFF")},
        {"rgb10.heic", test::heifFixture("rgb10.heic"), true},
        {"alpha8.heic", test::heifFixture("alpha8.heic"), true},
        {"rgb8.avif", test::heifFixture("rgb8.avif"), true},
        {"grid.heic", test::heifFixture(heif::kGridFile), true},
        {"transforms.heic", test::heifFixture(heif::kTransformsFile), true},
        // What the colour conversion does in the locked-in process: tall enough to be shared among threads,
        // a CMYK JPEG through the JPEG library, and the files whose boxes give another size than libheif.
        {"p3.jpg", test::withJpegProfile(test::plainJpeg(test::colourfulImage(48, 1100)),
                                         test::testProfile(test::TestProfile::DisplayP3))},
        {"adobe.png",
         test::pngWithProfile(test::colourfulImage(40, 600), test::testProfile(test::TestProfile::AdobeRgb))},
        {"cmyk.jpg",
         test::cmykJpeg(test::cmykSamples(40, 30), 40, 30, true, test::testProfile(test::TestProfile::Cmyk))},
        {"p3.heic", test::heifFixture("p3.heic"), true},
        {"transforms-first.heic", test::heifFixture("transforms-first.heic"), true},
        {"orient5.avif", test::heifFixture("orient5.avif"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.heif && !heifThere)
            continue;
        const QString file = write(QString::fromLatin1(c.name), c.bytes);
        const QImage here = LoadPicture(file).image();
        const StdPicture apart = decodePictureApart(file);
        ASSERT_NE(apart.Handle(), 0);
        ASSERT_EQ(apart.image().format(), QImage::Format_RGB32);
        ASSERT_EQ(apart.image().size(), here.size());
        for (int y = 0; y < here.height(); ++y)
            ASSERT_EQ(std::memcmp(apart.image().constScanLine(y), here.constScanLine(y), std::size_t(here.width()) * 4),
                      0)
                << "row " << y;
    }
}

TEST_F(PictureDecoderTest, RefusesWhatTheLoaderRefusesAndSaysNothingOfMemory)
{
    QByteArray bomb = encode(test::patternImage(16, 16), "JPG");
    const qsizetype sof = bomb.indexOf(QByteArray("\xff\xc0", 2));
    for (const qsizetype at : {sof + 5, sof + 7}) {
        bomb[at] = char(60000 >> 8);
        bomb[at + 1] = char(60000 & 0xff);
    }
    const QByteArray png = encode(test::patternImage(64, 64), "PNG");
    const QString words = write(QStringLiteral("notes.jpg"), "these are words, not pixels\n");
#if !defined(Q_OS_WIN)
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    const struct {
        const char* what;
        QString file;
    } cases[]
        = { {"words", words},
            {"an empty file", write(QStringLiteral("empty.png"), QByteArray())},
            {"a cut-off PNG", write(QStringLiteral("cut.png"), png.left(png.size() / 2))},
            {"a header claiming 60000 x 60000", write(QStringLiteral("bomb.jpg"), bomb)},
            {"a missing file", dir.filePath(QStringLiteral("missing.png"))},
            {"a folder", dir.path()},
#if !defined(Q_OS_WIN)
            {"a named pipe, which nothing writes", fifo},
#endif
          };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)decodePictureApart(c.file);
            ADD_FAILURE() << "opened";
        } catch (const OutOfMemoryError&) {
            ADD_FAILURE() << "refused as out of memory";
        } catch (const CommandError&) {
        }
    }
}

TEST_F(PictureDecoderTest, SaysSoWhenThePicturesMemoryCannotBeHad)
{
    const QString file = write(QStringLiteral("a.png"), encode(test::patternImage(40, 30), "PNG"));
    testing::failNextImageAllocations(1);
    EXPECT_THROW((void)decodePictureApart(file), OutOfMemoryError);
    testing::failNextImageAllocations(0);
    EXPECT_EQ(decodePictureApart(file).image().size(), QSize(40, 30));
}

// A HEIC grid whose coded data is overwritten from half-way on, opened after a photo of the size of its tiles:
// what the codec cannot decode shows the memory it was given, which in a decoder of its own has held no photo.
TEST_F(PictureDecoderTest, ADamagedHeicShowsNothingOfThePictureBefore)
{
    if (!testing::heifLibraryFound())
        GTEST_SKIP() << "libheif is not installed";
    // several.heic's primary picture is 64 x 64 of the gradient run the other way; no pixel of the grid's
    // gradient equals it where a tile of the grid lies over it.
    const QString earlier = write(QStringLiteral("earlier.heic"), test::heifFixture(heif::kSeveralFile));
    QByteArray damaged = test::heifFixture(heif::kGridFile);
    const qsizetype mdat = damaged.indexOf("mdat");
    ASSERT_GT(mdat, 4);
    const qsizetype end = mdat - 4 + qsizetype(qFromBigEndian<quint32>(damaged.constData() + mdat - 4));
    ASSERT_LE(end, damaged.size());
    for (qsizetype at = (mdat + 4 + end) / 2; at < end; ++at)
        damaged[at] = char((at * 151) & 0xff);
    const QString file = write(QStringLiteral("damaged.heic"), damaged);

    const QImage before = decodePictureApart(earlier).image();
    ASSERT_EQ(before.size(), QSize(heif::kSeveralSide, heif::kSeveralSide));
    std::optional<StdPicture> after;
    try {
        after = decodePictureApart(file);
    } catch (const OutOfMemoryError&) {
        FAIL() << "refused as out of memory";
    } catch (const CommandError&) {
        return; // refused whole
    }
    int stale = 0;
    for (int y = 0; y < after->height(); ++y)
        for (int x = 0; x < after->width(); ++x)
            stale += after->image().pixel(x, y) == before.pixel(x % heif::kGridTile, y % heif::kGridTile) ? 1 : 0;
    EXPECT_EQ(stale, 0);
}

// ---- Decoders that misbehave

struct StandInCase {
    const char* name;
    const char* mode;
    bool outOfMemory = false;
};

class MisbehavingDecoder : public PictureDecoderTest, public ::testing::WithParamInterface<StandInCase> { };

TEST_P(MisbehavingDecoder, IsEndedAndTheFileRefusedAndTheNextFileOpens)
{
    const QString file = write(QStringLiteral("a.png"), encode(test::patternImage(4, 4), "PNG"));
    qputenv("TESSLY_STAND_IN", GetParam().mode);
    setDecoderProgram(QString::fromUtf8(TESSLY_STAND_IN_DECODER));
    prepareDecoder();
    bool refused = false;
    bool outOfMemory = false;
    try {
        (void)decodePictureApart(file);
    } catch (const OutOfMemoryError&) {
        outOfMemory = true;
    } catch (const CommandError&) {
        refused = true;
    }
    qunsetenv("TESSLY_STAND_IN");
    EXPECT_EQ(outOfMemory, GetParam().outOfMemory);
    EXPECT_EQ(refused, !GetParam().outOfMemory);
    setDecoderProgram(QString::fromUtf8(TESSLY_DECODER));
    EXPECT_EQ(decodePictureApart(file).image().size(), QSize(4, 4));
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, MisbehavingDecoder,
    ::testing::Values(StandInCase{"Dies", "dies"}, StandInCase{"ExitsWithoutAWord", "exits"},
                      StandInCase{"Hangs", "hangs"}, StandInCase{"WritesGarbage", "garbage"},
                      StandInCase{"SendsAShortMessage", "short"}, StandInCase{"SpeaksAnotherVersion", "other version"},
                      StandInCase{"GivesAnUnknownRefusal", "unknown refusal"}, StandInCase{"PassesAHandle", "a handle"},
                      StandInCase{"IsDoneBeforeTheSize", "done unasked"}, StandInCase{"SaysASizeOfNothing", "no size"},
                      StandInCase{"SaysASizeBeyondTheLimits", "beyond the limits"},
                      StandInCase{"SaysOneSizeThenAnother", "two sizes"},
                      StandInCase{"IsDoneWithAnotherSize", "done with another size"},
                      StandInCase{"ExitsAfterTheSize", "exits after the size"},
                      StandInCase{"HangsAfterTheSize", "hangs after the size"},
                      StandInCase{"HasNoMemory", "out of memory", true}),
    [](const ::testing::TestParamInfo<StandInCase>& standIn) { return std::string(standIn.param.name); });

#if !defined(Q_OS_WIN)
// ---- The filter

// How the escaping decoder ended: the signal that ended it, or its exit status plus 1000.
int endOfEscape(const char* attempt, const char* target)
{
    const char* program = TESSLY_ESCAPING_DECODER;
    char* const arguments[]
        = {const_cast<char*>(program), const_cast<char*>(attempt), const_cast<char*>(target), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
}

TEST(DecoderFilter, EndsADecoderThatReachesOutsideItsFile)
{
    QTemporaryDir dir;
    const QString other = test::writeBytes(dir.filePath(QStringLiteral("other.txt")), "another file\n");
    const QByteArray otherName = QFile::encodeName(other);
    const QByteArray created = QFile::encodeName(dir.filePath(QStringLiteral("created.txt")));
    EXPECT_EQ(endOfEscape("nothing", ""), 1000);
    const struct {
        const char* attempt;
        const char* target;
    } cases[]
        = { {"open", otherName.constData()},
            {"open for writing", created.constData()},
            {"socket", ""},
            {"local socket", ""},
            {"exec", "/bin/true"},
            {"fork", ""},
#if !defined(TESSLY_SANITIZED)
            // The sanitizers' builds let the decoder write to pipes of their own.
            {"write elsewhere", ""},
#endif
          };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_EQ(endOfEscape(c.attempt, c.target), SIGSYS);
    }
    EXPECT_FALSE(QFile::exists(QFile::decodeName(created)));
}

// ---- A user's limits

// A HEIC grid, whose tiles libheif decodes on threads of its own, opened under a limit of processes or of
// address space: a picture, a refusal or "no memory", never a crash or a decoder that waits for ever.
TEST(DecoderUnderLimits, GivesAPictureOrARefusalNeverACrashOrAFreeze)
{
    if (!testing::heifLibraryFound())
        GTEST_SKIP() << "libheif is not installed";
    QTemporaryDir dir;
    // Where nobody, whom the limit of processes holds for, can read it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther));
    const QString grid
        = test::writeBytes(dir.filePath(QStringLiteral("grid.heic")), test::heifFixture(heif::kGridFile));
    ASSERT_TRUE(QFile::setPermissions(grid, QFile::ReadOwner | QFile::ReadOther));
    struct Limit {
        const char* kind;
        const char* amount;
    };
    // In the window's own process these end it (a thread libheif cannot start throws through it) or hold it
    // for good (the codec waits for a worker that never started), at some of these limits or others near them.
    std::vector<Limit> limits;
    for (const char* processes : {"1", "2", "4", "6", "8", "12"})
        limits.push_back({"processes", processes});
#if !defined(TESSLY_SANITIZED)
    // The sanitizers reserve more address space than any of these for themselves.
    for (const char* mebibytes : {"100", "150", "200", "400", "700", "1000"})
        limits.push_back({"memory", mebibytes});
#endif
    for (const Limit& limit : limits) {
        SCOPED_TRACE(std::string(limit.kind) + " " + limit.amount);
        QProcess run;
        run.start(QString::fromUtf8(TESSLY_LIMITED_OPEN),
                  {QString::fromLatin1(limit.kind), QString::fromLatin1(limit.amount),
                   QString::fromUtf8(TESSLY_DECODER), grid});
        ASSERT_TRUE(run.waitForFinished(60'000)) << "still running after a minute";
        ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(run.exitCode() == 0 || run.exitCode() == 10 || run.exitCode() == 11) << run.exitCode();
    }
}

#endif

} // namespace
} // namespace tessly
