// SPDX-License-Identifier: MIT
#include "platform/RuntimeLibrary.h"
#include "processing/CommandError.h"
#include "processing/HeifReader.h"
#include "processing/PictureLoader.h"
#include "support/FailingAllocations.h"
#include "support/Fixtures.h"
#include "support/FreshMemory.h"
#include "support/HeifFixtures.h"
#include "support/HeifLibrarySwitch.h"
#include "support/HeifSamples.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#if !defined(Q_OS_WIN)
#include <sys/resource.h>
#endif

namespace tessly {
namespace {

namespace heif = test::heif;
using test::FreshMemoryByte;
using test::refusal;
using test::tryLoad;

// ---- Knowing the family by its content

QByteArray ftyp(const QByteArray& major, const QByteArray& compatible, std::uint32_t size = 0)
{
    QByteArray box(4, '\0');
    box += "ftyp" + major + QByteArray(4, '\0') + compatible;
    qToBigEndian<quint32>(size != 0 ? size : std::uint32_t(box.size()), box.data());
    return box + QByteArray("\0\0\0\x08mdat", 8);
}

TEST(HeifFamily, IsKnownByTheBrandsOfItsFileTypeBox)
{
    QByteArray large = ftyp("heic", "mif1", 1);
    large.insert(8, QByteArray("\0\0\0\0\0\0\0\x20", 8)); // a 64-bit size after the type
    const struct {
        const char* name;
        QByteArray head;
        bool heif;
    } cases[] = {
        {"an iPhone's HEIC", ftyp("heic", "mif1heic"), true},
        {"an AVIF", ftyp("avif", "avifmif1miaf"), true},
        {"the generic brand first, HEVC among the others", ftyp("mif1", "heic"), true},
        {"a burst", ftyp("msf1", "hevc"), true},
        {"an image brand after many others", ftyp("isom", "iso2mp41mp42avc1dashiso6heix"), true},
        {"a box with a 64-bit size", large, true},
        {"an MP4 video", ftyp("isom", "isomiso2avc1mp41"), false},
        {"a QuickTime movie", ftyp("qt  ", "qt  "), false},
        {"a brand past the box's own end", ftyp("isom", "mp41heic", 20), false},
        {"a file type box cut before its brands", ftyp("heic", "").left(12), false},
        {"another box first", QByteArray("\0\0\0\x10mdat", 8) + ftyp("heic", "mif1"), false},
        {"a JPEG", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01", 16), false},
        {"nothing", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isHeifFamily(c.head), c.heif);
    }
}

// ---- Reading the fixtures

std::uint32_t shown(const heif::Sample& s, int bits)
{
    return 0xff000000u | test::overWhite(s.red, s.alpha, bits) << 16 | test::overWhite(s.green, s.alpha, bits) << 8
           | test::overWhite(s.blue, s.alpha, bits);
}

// Where the pixel at (x, y) of the shown picture stands in the stored one, by its Exif orientation.
std::pair<int, int> storedAt(int orientation, int x, int y, int width, int height)
{
    switch (orientation) {
    case 2:
        return {width - 1 - x, y};
    case 3:
        return {width - 1 - x, height - 1 - y};
    case 4:
        return {x, height - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, height - 1 - x};
    case 7:
        return {width - 1 - y, height - 1 - x};
    case 8:
        return {width - 1 - y, x};
    default:
        return {x, y};
    }
}

class HeifReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::heifLibraryFound())
            GTEST_SKIP() << "libheif is not installed";
        ASSERT_TRUE(dir.isValid());
    }

    /// Fixture `name` written under `as`, a name of its own.
    QString fixture(const char* name, const QString& as)
    {
        const QByteArray bytes = test::heifFixture(name);
        EXPECT_FALSE(bytes.isEmpty()) << name;
        return write(as, bytes);
    }

    QString write(const QString& name, const QByteArray& bytes) { return test::writeBytes(dir.filePath(name), bytes); }

    QTemporaryDir dir;
};

class EncodedFixture : public HeifReader, public ::testing::WithParamInterface<heif::Encoded> { };

// Every pixel as the file stores it, rounded to 8 bits, over white and upright, named as anything at all.
TEST_P(EncodedFixture, OpensToEveryStoredPixelUpright)
{
    const heif::Encoded& e = GetParam();
    const QString names[] = {QStringLiteral("photo.jpg"), QStringLiteral("photo.png"), QStringLiteral("photo")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage loaded = LoadPicture(fixture(e.file, name)).image();
        const bool quarter = e.orientation >= 5;
        ASSERT_EQ(loaded.size(), quarter ? QSize(e.height, e.width) : QSize(e.width, e.height));
        ASSERT_EQ(loaded.format(), QImage::Format_RGB32);
        for (int y = 0; y < loaded.height(); ++y) {
            for (int x = 0; x < loaded.width(); ++x) {
                const auto [sx, sy] = storedAt(e.orientation, x, y, e.width, e.height);
                ASSERT_EQ(loaded.pixel(x, y), shown(heif::samplePixel(sx, sy, e.bits, e.alpha), e.bits))
                    << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EncodedFixture, ::testing::ValuesIn(heif::kEncoded), [](const auto& test) {
    std::string name = test.param.file;
    for (char& c : name)
        c = c == '.' ? '_' : c;
    return name;
});

void expectGradient(const QImage& loaded, QSize size, const std::function<std::pair<int, int>(int, int)>& source,
                    int variant = 0)
{
    ASSERT_EQ(loaded.size(), size);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const auto [sx, sy] = source(x, y);
            ASSERT_EQ(loaded.pixel(x, y), shown(heif::gradientPixel(sx, sy, variant), 8)) << x << "," << y;
        }
    }
}

TEST_F(HeifReader, PutsTheTilesOfAGridTogetherAndCutsItToTheGridsSize)
{
    const QImage loaded = LoadPicture(fixture(heif::kGridFile, QStringLiteral("grid.heic"))).image();
    expectGradient(loaded, {heif::kGridWidth, heif::kGridHeight}, [](int x, int y) { return std::pair{x, y}; });
}

TEST_F(HeifReader, CropsTurnsAndMirrorsOnceEachInTheFilesOrder)
{
    const QImage loaded = LoadPicture(fixture(heif::kTransformsFile, QStringLiteral("t.heic"))).image();
    // Cropped to 40 × 24, a quarter turn anticlockwise to 24 × 40, then top and bottom exchanged.
    expectGradient(loaded, {heif::kCropHeight, heif::kCropWidth}, [](int x, int y) {
        const int turnedY = heif::kCropWidth - 1 - y;
        return std::pair{heif::kCropLeft + heif::kCropWidth - 1 - turnedY, heif::kCropTop + x};
    });
}

TEST_F(HeifReader, OpensThePrimaryPictureOnly)
{
    const QImage loaded = LoadPicture(fixture(heif::kSeveralFile, QStringLiteral("several.heic"))).image();
    expectGradient(
        loaded, {heif::kSeveralSide, heif::kSeveralSide},
        [](int x, int y) {
            return std::pair{x, y};
        },
        1);
}

// What libheif's own tool makes of a file, as a PNG, opens to the same pixels: the reader neither turns,
// crops nor rounds anything differently from libheif, and lays alpha over white as for any other reader.
TEST_F(HeifReader, MatchesWhatLibheifsOwnToolDecodes)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("heif-convert"));
    if (tool.isEmpty())
        GTEST_SKIP() << "heif-convert is not installed";
    // (Of a file of several pictures the tool writes each, numbered.)
    for (const char* name : {"rgb8.heic", "alpha8.heic", "rgb8.avif", "alpha8.avif", "orient7.heic", heif::kGridFile,
                             heif::kTransformsFile}) {
        SCOPED_TRACE(name);
        const QString file = fixture(name, QString::fromLatin1(name));
        const QString png = dir.filePath(QStringLiteral("decoded.png"));
        QProcess convert;
        convert.start(tool, {file, png});
        ASSERT_TRUE(convert.waitForFinished(60000));
        ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
        EXPECT_TRUE(LoadPicture(file).image() == LoadPicture(png).image());
    }
}

// Where the tests make the fixtures themselves, the copies kept for the other builds still show the same.
TEST_F(HeifReader, KeptFixturesShowWhatTheEncoderMakesNow)
{
    if (!test::heifFixturesMade())
        GTEST_SKIP() << "this build reads the kept fixtures only";
    std::vector<const char*> names{heif::kGridFile, heif::kTransformsFile, heif::kSeveralFile};
    for (const heif::Encoded& e : heif::kEncoded)
        names.push_back(e.file);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString made = fixture(name, QStringLiteral("made"));
        const QString kept = write(QStringLiteral("kept"), test::keptHeifFixture(name));
        EXPECT_TRUE(LoadPicture(made).image() == LoadPicture(kept).image());
    }
}

// ---- Refusals

// A box's 32-bit fields from `at` on, in the first box of `type` in `file`, set to `values`.
QByteArray withFields(QByteArray file, const char* type, qsizetype at, std::initializer_list<std::uint32_t> values)
{
    const qsizetype box = file.indexOf(type);
    EXPECT_GT(box, 0) << type;
    qsizetype field = box + 4 + at;
    for (const std::uint32_t value : values) {
        qToBigEndian<quint32>(value, file.data() + field);
        field += 4;
    }
    return file;
}

TEST_F(HeifReader, RefusesAClaimedSizeOverTheLimitsBeforeDecoding)
{
    // The grid's spatial extent (its ispe, the first in the file) claims more than the grid holds; what
    // refuses is the claim, not a decoder meeting the difference.
    const QByteArray grid = test::heifFixture(heif::kGridFile);
    const struct {
        const char* name;
        QByteArray file;
        bool ourRefusal; // else libheif's own limit of 32768 a side refuses it, as unread
    } cases[] = {
        {"2^28 pixels and one row", withFields(grid, "ispe", 4, {16384, 16385}), true},
        {"a third of a gigapixel in a wide photo", withFields(grid, "ispe", 4, {30000, 12000}), true},
        {"a side past 2^24", withFields(grid, "ispe", 4, {(1u << 24) + 1, 1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason = refusal(write(QStringLiteral("claim.heic"), c.file));
        EXPECT_NE(reason, "opened");
        EXPECT_EQ(reason.find("out of memory"), std::string::npos) << reason;
        if (c.ourRefusal) {
            EXPECT_EQ(reason, "the picture is too large");
        }
    }
    // The largest claim within the limits passes the check and fails only for the pixels it lacks.
    const std::string reason
        = refusal(write(QStringLiteral("claim.heic"), withFields(grid, "ispe", 4, {16384, 16384})));
    EXPECT_NE(reason, "opened");
    EXPECT_NE(reason, "the picture is too large");
}

#if !defined(Q_OS_WIN)
// The most memory the process has held so far, in bytes.
std::int64_t peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::int64_t{usage.ru_maxrss} * 1024;
}
#endif

TEST_F(HeifReader, RefusesAGridThatClaimsMoreThanItsExtentWithoutAllocatingIt)
{
    // The grid's own box says 32767 × 32767 (3 GB of RGB) where its extent says 120 × 100.
    QByteArray bomb = test::heifFixture(heif::kGridFile);
    const QByteArray gridBox("\0\0\x01\x01\0\x78\0\x64", 8);
    const qsizetype at = bomb.indexOf(gridBox);
    ASSERT_GT(at, 0);
    bomb.replace(at + 4, 4, QByteArray("\x7f\xff\x7f\xff", 4));
    const QString file = write(QStringLiteral("bomb.heic"), bomb);
#if !defined(Q_OS_WIN)
    const std::int64_t before = peakMemory();
#endif
    const std::string reason = refusal(file);
    EXPECT_NE(reason, "opened");
    EXPECT_EQ(reason.find("out of memory"), std::string::npos) << reason;
#if !defined(Q_OS_WIN)
    EXPECT_LT(peakMemory() - before, std::int64_t{256} << 20);
#endif
}

class DamagedHeif : public HeifReader, public ::testing::WithParamInterface<const char*> { };

// Cut anywhere, a file is refused whole, or opens to the whole primary picture where the cut took only what
// lies behind it (a thumbnail); damaged in places, it is refused or opens to a whole picture that depends on
// the file alone, never on what the memory held.
TEST_P(DamagedHeif, IsRefusedWholeOrOpensToPixelsOfTheFileAlone)
{
    const QByteArray whole = test::heifFixture(GetParam());
    const QImage complete = LoadPicture(write(QStringLiteral("whole"), whole)).image();
    constexpr int kCuts = 40;
    for (int i = 0; i < kCuts; ++i) {
        const qsizetype length = i == 0 ? whole.size() - 1 : whole.size() * i / kCuts;
        SCOPED_TRACE(::testing::Message() << "cut to " << length << " of " << whole.size() << " bytes");
        const QString file = write(QStringLiteral("cut"), whole.left(length));
        const std::string reason = refusal(file);
        EXPECT_EQ(reason.find("out of memory"), std::string::npos) << reason;
        if (reason == "opened") {
            EXPECT_TRUE(LoadPicture(file).image() == complete) << "a cut-off file opened in part";
        }
    }
    for (int i = 1; i <= 24; ++i) {
        QByteArray damaged = whole;
        const qsizetype at = whole.size() * i / 25;
        for (qsizetype k = at; k < std::min(at + 4, damaged.size()); ++k)
            damaged[k] = char(damaged[k] ^ 0x5a);
        SCOPED_TRACE(::testing::Message() << "damaged at " << at << " of " << whole.size() << " bytes");
        const QString file = write(QStringLiteral("damaged"), damaged);
        std::optional<QImage> first;
        std::optional<QImage> second;
        {
            const FreshMemoryByte fresh(0x11);
            first = tryLoad(file);
        }
        {
            const FreshMemoryByte fresh(0xee);
            second = tryLoad(file);
        }
        ASSERT_EQ(first.has_value(), second.has_value());
        if (!first)
            continue;
        ASSERT_EQ(first->format(), QImage::Format_RGB32);
        ASSERT_LE(qint64(first->width()) * first->height(), qint64(complete.width()) * complete.height() * 4);
        ASSERT_TRUE(*first == *second) << "pixels differ with what the memory held";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedHeif,
                         ::testing::Values("rgb8.heic", "rgb10.heic", "alpha8.heic", "rgb8.avif", "alpha8.avif",
                                           "rgb12.avif", "grid.heic", "transforms.heic", "several.heic"),
                         [](const auto& test) {
                             std::string name = test.param;
                             for (char& c : name)
                                 c = c == '.' ? '_' : c;
                             return name;
                         });

TEST_F(HeifReader, WithoutMemoryForThePictureSaysSo)
{
    const QString file = fixture("alpha10.heic", QStringLiteral("a.heic"));
    tessly::testing::failNextImageAllocations(1);
    EXPECT_THROW((void)LoadPicture(file), OutOfMemoryError);
    tessly::testing::failNextImageAllocations(0);
    EXPECT_EQ(LoadPicture(file).image().size(), QSize(24, 16));
}

// ---- Claims that libheif itself would refuse, through a stand-in of its functions

struct ClaimCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool refusedUnread;
};

void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class StandInClaim : public ::testing::TestWithParam<ClaimCase> {
protected:
    void TearDown() override { tessly::testing::resetHeifLibrary(); }
};

// A side past 2^24 within 2^28 pixels: only our side check refuses it, before any decoding. The longest side
// allowed passes on to a decoding, which the stand-in fails.
TEST_P(StandInClaim, ASideOverTheLimitIsRefusedBeforeAnyDecoding)
{
    const ClaimCase& c = GetParam();
    tessly::testing::setHeifLibrary(TESSLY_HEIF_STAND_IN);
    std::string error;
    void* library = openRuntimeLibrary(TESSLY_HEIF_STAND_IN, error);
    ASSERT_NE(library, nullptr) << error;
    const auto decodings = reinterpret_cast<int (*)()>(runtimeLibraryFunction(library, "tessly_stand_in_decodings"));
    ASSERT_NE(decodings, nullptr);

    QByteArray file = ftyp("heic", "mif1heic");
    file.truncate(24);
    file.resize(32);
    qToLittleEndian<quint32>(c.width, file.data() + 24);
    qToLittleEndian<quint32>(c.height, file.data() + 28);
    QTemporaryDir dir;
    const QString claim = test::writeBytes(dir.filePath(QStringLiteral("claim.heic")), file);

    const int before = decodings();
    const std::string reason = refusal(claim);
    EXPECT_EQ(reason, c.refusedUnread ? "the picture is too large" : "the stand-in decodes nothing");
    EXPECT_EQ(decodings() - before, c.refusedUnread ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Sides, StandInClaim,
                         ::testing::Values(ClaimCase{"WidthPastTheLimit", (1u << 24) + 1, 1, true},
                                           ClaimCase{"HeightPastTheLimit", 1, (1u << 24) + 1, true},
                                           ClaimCase{"LongestSideAllowed", 1u << 24, 1, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- Without libheif

class WithoutLibheif : public ::testing::Test {
protected:
    void TearDown() override { tessly::testing::resetHeifLibrary(); }
};

TEST_F(WithoutLibheif, AHeifFileIsRefusedAsUnreadableAndEverythingElseOpens)
{
    QTemporaryDir dir;
    const QString heic = dir.filePath(QStringLiteral("photo.heic"));
    {
        QFile out(heic);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(test::keptHeifFixture("rgb8.heic"));
    }
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    test::writeImage(test::patternImage(20, 10), png, "PNG");

    tessly::testing::setHeifLibrary("libtessly-no-such-library.so.1");
    const std::string reason = refusal(heic);
    EXPECT_EQ(reason.rfind("no HEIF reader", 0), 0u) << reason;
    EXPECT_EQ(LoadPicture(png).image().size(), QSize(20, 10));

    // Found again once it is there: only a success is remembered.
    tessly::testing::resetHeifLibrary();
    if (!tessly::testing::heifLibraryFound())
        GTEST_SKIP() << "libheif is not installed";
    EXPECT_EQ(LoadPicture(heic).image().size(), QSize(24, 16));
}

} // namespace
} // namespace tessly
