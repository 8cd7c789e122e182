// SPDX-License-Identifier: MIT
// Checks the JPEG writer through the files it leaves: decoded with Qt's own JPEG reader, and taken
// apart marker by marker with the small walker below, which knows nothing of the writer's code.

#include "export/JpegWriter.h"
#include "support/JpegFile.h"
#include "support/JpegLibrarySwitch.h"
#if defined(Q_OS_LINUX)
#include "support/SystemCallFaults.h"
#elif defined(Q_OS_WIN)
#include "support/ImportPatchWindows.h"

#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#endif

namespace tessly {

// GoogleTest finds this overload through the argument's namespace, which is why it stands in
// tessly and not in the unnamed namespace below. The names are indexed by the enumerator's value,
// so the array has to keep the enum's order and gain an entry with it.
void PrintTo(FileErrorKind kind, std::ostream* os)
{
    static constexpr const char* kNames[] = {"NoPermission", "ReadOnlyFileSystem", "DiskFull", "NameTooLong",
                                             "IsFolder",     "FolderMissing",      "NotAFile", "Other"};
    *os << kNames[static_cast<int>(kind)];
}

// Indexed by value like the overload above, so a new failure needs its name at the matching place;
// a value beyond the array would read past its end.
void PrintTo(JpegFailure failure, std::ostream* os)
{
    static constexpr const char* kNames[]
        = {"None",         "NothingToSave", "NoPixels",    "DeviceNotOpen", "EncoderNotFound",
           "EncoderLacks", "EncoderError",  "WriteFailed", "FileRefused"};
    *os << kNames[static_cast<int>(failure)];
}

} // namespace tessly

namespace {

using tessly::DCSavetoJPEG;
using tessly::FileErrorKind;
using tessly::JpegFailure;
using tessly::JpegSaveResult;
using tessly::writeJpeg;

using tessly::test::byteAt;
using tessly::test::kChrominanceTable;
using tessly::test::kLuminanceTable;
using tessly::test::quantTablesOf;
using tessly::test::scaledTable;
using tessly::test::Segment;
using tessly::test::segmentsOf;
using namespace tessly::test::markers;

// An unreadable file and an empty one both give an empty array. Comparing with the non-empty
// kPreviousFile therefore also proves that the file is there, but two results of this function can
// be equal because both files are missing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing cuts an existing file to nothing first. The QFile closes as the function
// returns, so the bytes are handed to the system before a caller goes on to save over them.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden and system entries are included so that a leftover temporary file with a leading dot, a
// pipe or a socket shows up too. Sorting by name lets callers compare with a fixed list.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The format is decided from the content because several tests save under names with no JPEG
// suffix. A file that cannot be decoded gives a null image, which fails the callers' size checks.
QImage decode(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Names the format outright, so data of another kind gives a null image. As above, the result is
// RGB32, which lets callers read rows as QRgb.
QImage decode(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "JPEG");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

/// Soft diagonal colour ramps, the kind of content JPEG keeps well.
QImage smoothPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                          (x + y) * 255 / std::max(1, width + height - 2));
    }
    return image;
}

/// Deterministic noise: hard to compress, so the file spans many 64 KiB chunks.
QImage noisyPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on
            // all platforms.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits become the colour because the low bits of such a generator repeat
            // after short periods. The top byte is set to 0xff, as Qt expects in RGB32.
            row[x] = 0xff000000u | (state >> 8);
        }
    }
    return image;
}

/// Mean absolute difference per channel over the whole of `a` (which must not be larger than `b`).
double meanAbsError(const QImage& a, const QImage& b)
{
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            total += std::abs(qRed(ra[x]) - qRed(rb[x])) + std::abs(qGreen(ra[x]) - qGreen(rb[x]))
                     + std::abs(qBlue(ra[x]) - qBlue(rb[x]));
        }
    }
    return total / (3.0 * a.width() * a.height());
}

// The length is given because the text holds a zero byte, which would otherwise end it after 15
// characters. It has to be changed together with the literal.
const QByteArray kPreviousFile = QByteArray("an earlier save\0\xff\xd8 with bytes of every kind\n", 44);

// Gives each test a folder of its own, so a listing of it shows exactly what the test and its
// saves left behind.
class JpegWriterTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Runs after a failed assertion as well, so a test that stops while a substitute library is
    // set does not spoil the tests after it.
    void TearDown() override { tessly::testing::resetJpegLibrary(); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Removes the folder and its contents when the fixture is destroyed. Tests that mount
    // something inside or take rights away have to undo that before their body ends, which they do
    // with local objects whose destructors run earlier.
    QTemporaryDir dir;
};

// Neither 203 nor 117 is a multiple of 16, so the last blocks of a row and the last rows are only
// partly filled: 203 is 12 × 16 + 11.
TEST_F(JpegWriterTest, SavesTheTopLeftPartCloseToTheSource)
{
    // The saved part is narrower than the picture, so its rows are not contiguous in memory, and the
    // pixels outside it are a colour the ramps never reach near the top-left.
    QImage dc = smoothPicture(250, 150);
    for (int y = 0; y < dc.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(dc.scanLine(y));
        for (int x = 0; x < dc.width(); ++x) {
            // If a row were read beyond the saved width, or the next row taken from the wrong
            // address, this magenta would enter the result and push the mean error up.
            if (x >= 203 || y >= 117)
                row[x] = qRgb(255, 0, 255);
        }
    }
    const JpegSaveResult result = DCSavetoJPEG(dc, 203, 117, path("part.jpg"), 50, 0);
    ASSERT_TRUE(result.ok()) << qPrintable(result.detail);
    EXPECT_EQ(result.failure, JpegFailure::None);

    const QImage decoded = decode(path("part.jpg"));
    // The size has to be right before the comparison below, which walks the decoded picture and
    // reads the source at the same coordinates.
    ASSERT_EQ(decoded.size(), QSize(203, 117));
    EXPECT_LT(meanAbsError(decoded, dc), 2.0);
}

TEST_F(JpegWriterTest, KeepsSolidColoursInTheirPlace)
{
    // One colour per 32 × 32 quadrant, each with a different dominant channel, so a swapped byte
    // order or a mirrored row shows as a wrong colour.
    const std::array<QRgb, 4> colours = {qRgb(220, 30, 40), qRgb(30, 200, 60), qRgb(40, 50, 210), qRgb(240, 220, 30)};
    // The index is two per lower half plus one for the right half: pixel (40, 10) gives 0 × 2 + 1,
    // the green, and (10, 40) gives 1 × 2 + 0, the blue.
    QImage dc(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            dc.setPixel(x, y, colours[(y / 32) * 2 + x / 32]);
    }
    ASSERT_TRUE(DCSavetoJPEG(dc, 64, 64, path("blocks.jpg"), 50, 0).ok());
    const QImage decoded = decode(path("blocks.jpg"));
    ASSERT_EQ(decoded.size(), QSize(64, 64));

    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Ringing near the inner edges is JPEG's own; the test looks at the quadrants' bodies.
            if (std::abs(x % 32 - 16) > 10 || std::abs(y % 32 - 16) > 10)
                continue;
            const QRgb want = colours[(y / 32) * 2 + x / 32];
            const QRgb got = decoded.pixel(x, y);
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_NEAR(qRed(got), qRed(want), 8);
            EXPECT_NEAR(qGreen(got), qGreen(want), 8);
            EXPECT_NEAR(qBlue(got), qBlue(want), 8);
        }
    }
}

TEST_F(JpegWriterTest, WritesABaselineJfifFileWithNoMetadata)
{
    const QImage dc = smoothPicture(97, 61);
    ASSERT_TRUE(DCSavetoJPEG(dc, 97, 61, path("plain.jpg"), 50, 0).ok());
    // An empty list stands for data that is not well formed, so the checks after it can rely on
    // whole segments.
    const std::vector<Segment> segments = segmentsOf(readFile(path("plain.jpg")));
    ASSERT_FALSE(segments.empty()) << "not a well-formed JPEG";

    // Guards the access to segments[1] below.
    ASSERT_GE(segments.size(), 2u);
    EXPECT_EQ(segments[1].marker, APP0) << "JFIF must follow SOI directly";
    EXPECT_TRUE(segments[1].payload.startsWith(QByteArray("JFIF\0", 5)));

    int sofCount = 0;
    int sosCount = 0;
    for (const Segment& s : segments) {
        // Anything else, from SOF2 (progressive) to APP1 (EXIF) or COM, does not belong here.
        const bool expected = s.marker == SOI || s.marker == APP0 || s.marker == DQT || s.marker == SOF0
                              || s.marker == DHT || s.marker == SOS || s.marker == EOI;
        EXPECT_TRUE(expected) << "unexpected marker 0x" << std::hex << s.marker;
        // Adding the comparison counts the matches, since true adds 1.
        sofCount += s.marker == SOF0;
        sosCount += s.marker == SOS;
    }
    EXPECT_EQ(sofCount, 1);
    EXPECT_EQ(sosCount, 1) << "a sequential file has a single interleaved scan";
    EXPECT_EQ(std::count_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == APP0; }), 1);

    const auto sof = std::find_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == SOF0; });
    ASSERT_NE(sof, segments.end());
    const QByteArray& p = sof->payload;
    // A frame header has 6 fixed bytes and then 3 for each component, its id, its sampling and its
    // table, so three components make 15. With the size settled, the fixed offsets below stay in
    // range.
    ASSERT_EQ(p.size(), 6 + 3 * 3);
    EXPECT_EQ(byteAt(p, 0), 8) << "sample precision";
    // Sizes are stored high byte first: 61 is 00 3d. Height precedes width in the header, and the
    // picture is not square, so exchanged values would show.
    EXPECT_EQ(byteAt(p, 1) << 8 | byteAt(p, 2), 61) << "height";
    EXPECT_EQ(byteAt(p, 3) << 8 | byteAt(p, 4), 97) << "width";
    ASSERT_EQ(byteAt(p, 5), 3) << "components";
    // Y at 2 × 2 with table 0, Cb and Cr at 1 × 1 with table 1: 4:2:0.
    EXPECT_EQ(byteAt(p, 7), 0x22);
    // The components start at offsets 6, 9 and 12. In each, the second byte holds the horizontal
    // and vertical sampling in its two halves and the third holds the number of the quantisation
    // table.
    EXPECT_EQ(byteAt(p, 8), 0);
    EXPECT_EQ(byteAt(p, 10), 0x11);
    EXPECT_EQ(byteAt(p, 11), 1);
    EXPECT_EQ(byteAt(p, 13), 0x11);
    EXPECT_EQ(byteAt(p, 14), 1);
}

// The requested quality is a byte, so 0 and 255 are the outermost values a caller can pass, and
// both lie outside what libjpeg accepts.
struct QualityCase {
    std::uint8_t requested;
    int effective; // after libjpeg's clamping to 1..100
};

// The cast makes the stream print a number; a std::uint8_t would be printed as a character.
void PrintTo(const QualityCase& c, std::ostream* os) { *os << "quality " << int(c.requested); }

class QualityTablesTest : public JpegWriterTest, public ::testing::WithParamInterface<QualityCase> { };

// Writes to memory through writeJpeg, so only the encoder is involved and no file handling. The
// expected tables come from the effective quality, which ties 0 to the tables of 1 and 255 to
// those of 100.
TEST_P(QualityTablesTest, QuantisationTablesFollowTheIjgScale)
{
    const QualityCase c = GetParam();
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const JpegSaveResult result = writeJpeg(out, smoothPicture(40, 24), 40, 24, c.requested);
    ASSERT_TRUE(result.ok()) << qPrintable(result.detail);

    std::vector<int> ids;
    const auto tables = quantTablesOf(segmentsOf(out.data()), ids);
    ASSERT_TRUE(tables.has_value()) << "a table is not 8-bit, as baseline requires";
    // Sorted because the order in which the tables stand in the file does not matter, only that
    // they are numbers 0 and 1.
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids, (std::vector<int>{0, 1}));
    // At quality 75 the scale is 50 percent, so a base entry of 16 becomes 8. At quality 1 it is
    // 5000 percent, and entries are held to 255 to fit the 8 bits of baseline.
    EXPECT_EQ((*tables)[0], scaledTable(kLuminanceTable, c.effective));
    EXPECT_EQ((*tables)[1], scaledTable(kChrominanceTable, c.effective));
}

INSTANTIATE_TEST_SUITE_P(Qualities, QualityTablesTest,
                         ::testing::Values(QualityCase{0, 1}, QualityCase{1, 1}, QualityCase{10, 10},
                                           QualityCase{75, 75}, QualityCase{100, 100}, QualityCase{255, 100}),
                         [](const auto& test) {
                             // GoogleTest wants names that are unique and made of letters, digits
                             // or underscores. The requested value is used because two cases can
                             // share an effective one, as 0 and 1 do.
                             return std::string("q").append(std::to_string(test.param.requested));
                         });

// Quality 50 is a scale of 100 percent, so the base tables appear unchanged. This checks them
// without scaledTable, which the cases above depend on.
TEST_F(JpegWriterTest, QualityFiftyGivesTheAnnexKTablesThemselves)
{
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(writeJpeg(out, smoothPicture(40, 24), 40, 24, 50).ok());
    std::vector<int> ids;
    const auto tables = quantTablesOf(segmentsOf(out.data()), ids);
    ASSERT_TRUE(tables.has_value());
    EXPECT_EQ((*tables)[0], kLuminanceTable);
    EXPECT_EQ((*tables)[1], kChrominanceTable);
}

TEST_F(JpegWriterTest, MatchesCjpegAtQualityFiftyByteForByte)
{
    // cjpeg uses libjpeg's defaults too, so the same pixels must give the same file: any drift in
    // the encoder options (DCT method, Huffman optimisation, sampling, markers) shows here.
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (cjpeg.isEmpty())
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    const QImage dc = smoothPicture(131, 77);
    // PPM stores the pixels without loss, so cjpeg starts from exactly the same values as the
    // writer.
    ASSERT_TRUE(dc.save(path("source.ppm"), "PPM"));
    QProcess process;
    process.start(cjpeg, {QStringLiteral("-quality"), QStringLiteral("50"), QStringLiteral("-outfile"),
                          path("reference.jpg"), path("source.ppm")});
    // Also false when the program could not be started, so the exit code below is read only from a
    // run that ended.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    ASSERT_TRUE(DCSavetoJPEG(dc, 131, 77, path("ours.jpg"), 50, 0).ok());
    const QByteArray ours = readFile(path("ours.jpg"));
    // Without this, two files that could not be read would both be empty and compare as equal.
    ASSERT_FALSE(ours.isEmpty());
    // Compared inside EXPECT_TRUE so that a difference reports one line and not the bytes of both
    // files.
    EXPECT_TRUE(ours == readFile(path("reference.jpg")));
}

// A case whose saved size is {} gets a default QSize, which is -1 × -1 and counts as empty; the
// test takes that as the sign of an expected failure.
struct SizeCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    QSize saved; // empty: the save must fail
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class SizeTest : public JpegWriterTest, public ::testing::WithParamInterface<SizeCase> { };

// The picture is 48 × 30, and a larger request is cut to it in each direction separately: 60 × 12
// is saved as 48 × 12.
TEST_P(SizeTest, SavesTheClippedSizeOrFailsLeavingTheOldFile)
{
    const SizeCase c = GetParam();
    const QImage dc = smoothPicture(48, 30);
    ASSERT_TRUE(writeFile(path("out.jpg"), kPreviousFile));

    const JpegSaveResult result = DCSavetoJPEG(dc, c.width, c.height, path("out.jpg"), 50, 0);
    // Checked before the two outcomes part, since neither a good save nor a refused one may leave
    // a second file behind.
    EXPECT_EQ(listing(dir.path()), QStringList{QStringLiteral("out.jpg")});
    if (c.saved.isEmpty()) {
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failure, JpegFailure::NoPixels);
        EXPECT_EQ(readFile(path("out.jpg")), kPreviousFile);
    } else {
        ASSERT_TRUE(result.ok()) << qPrintable(result.detail);
        EXPECT_EQ(decode(path("out.jpg")).size(), c.saved);
    }
}

// The extreme widths test the arithmetic of the clipping: the most negative value has no positive
// counterpart in 32 bits, and the largest would overflow if multiplied by the bytes of a pixel
// before being cut to 48.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeTest,
    ::testing::Values(SizeCase{"ZeroByZero", 0, 0, {}}, SizeCase{"ZeroWidth", 0, 30, {}},
                      SizeCase{"ZeroHeight", 48, 0, {}}, SizeCase{"NegativeWidth", -3, 30, {}},
                      SizeCase{"NegativeHeight", 48, -1, {}},
                      SizeCase{"MostNegative", std::numeric_limits<std::int32_t>::min(), 10, {}},
                      SizeCase{"OnePixel", 1, 1, {1, 1}}, SizeCase{"WholePicture", 48, 30, {48, 30}},
                      SizeCase{"WiderThanPicture", 60, 12, {48, 12}},
                      SizeCase{"LargerThanPicture", std::numeric_limits<std::int32_t>::max(), 31, {48, 30}}),
    [](const auto& test) { return std::string(test.param.name); });

// A picture of the wrong kind is reported as NothingToSave, distinct from the NoPixels that an
// empty size gives. The requested 16 × 16 is valid in itself, so the picture is the sole reason to
// refuse.
TEST_F(JpegWriterTest, RefusesPicturesItCannotFeedInPlace)
{
    struct Case {
        const char* name;
        QImage image;
    };
    // ARGB32 has the same 32-bit layout as RGB32 and is refused all the same. The images' pixels
    // are never set, which does not matter as long as the format is checked before they are read.
    const std::vector<Case> cases = {
        {"null", QImage()},
        {"RGB888", QImage(16, 16, QImage::Format_RGB888)},
        {"ARGB32", QImage(16, 16, QImage::Format_ARGB32)},
        {"Grayscale8", QImage(16, 16, QImage::Format_Grayscale8)},
    };
    ASSERT_TRUE(writeFile(path("out.jpg"), kPreviousFile));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegSaveResult result = DCSavetoJPEG(c.image, 16, 16, path("out.jpg"), 50, 0);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failure, JpegFailure::NothingToSave);
        EXPECT_EQ(readFile(path("out.jpg")), kPreviousFile);
        EXPECT_EQ(listing(dir.path()), QStringList{QStringLiteral("out.jpg")});
    }
}

/// A name of `bytes` bytes in UTF-8: three-byte kana, then ASCII letters to make up the rest.
QString nameOfBytes(int bytes)
{
    QString name(bytes / 3, QChar(0x3042)); // あ
    name += QString(bytes % 3, u'x');
    Q_ASSERT(name.toUtf8().size() == bytes);
    return name;
}

TEST_F(JpegWriterTest, FailedSavesLeaveTheFolderAsItWas)
{
    // The optional kind also selects the expected failure: with a kind it is FileRefused, without
    // one EncoderError.
    struct Case {
        const char* name;
        QString target;
        QImage picture;
        std::optional<FileErrorKind> kind; // nothing: the encoder's own failure
    };
    // The folder gets contents of its own, so the case that targets it runs against a folder that
    // is not empty.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder/inner")));
    ASSERT_TRUE(writeFile(path("folder/inner/keep.txt"), kPreviousFile));
    ASSERT_TRUE(writeFile(path("plain.txt"), kPreviousFile));
    ASSERT_TRUE(writeFile(path("old.jpg"), kPreviousFile));
    const QImage small = smoothPicture(32, 32);
    // JPEG cannot describe more than 65500 pixels a side; libjpeg refuses in the middle of a save
    // that has already created its temporary file.
    const QImage tooWide = smoothPicture(65501, 1);
    std::vector<Case> cases = {
        {"target is a folder", path("folder"), small, FileErrorKind::IsFolder},
        {"parent is a file", path("plain.txt/out.jpg"), small, FileErrorKind::FolderMissing},
        {"parent is missing", path("missing/out.jpg"), small, FileErrorKind::FolderMissing},
        {"empty name", QString(), small, FileErrorKind::FolderMissing},
        {"libjpeg refuses the size", path("old.jpg"), tooWide, std::nullopt},
    };
#if !defined(Q_OS_WIN)
    // One over what the file system takes: the temporary file is written, the rename refused. Only here:
    // under Wine, where the Windows tests run, such a name fails as a missing file instead.
    cases.push_back({"name of 256 characters", path(QString(256, u'n')), small, FileErrorKind::NameTooLong});
    // Where names are counted in bytes, 86 kana are too many; Windows counts them as 86 characters.
    cases.push_back({"name of 256 bytes", path(nameOfBytes(256)), small, FileErrorKind::NameTooLong});
#endif
    // Taken after all the setting up, so the comparison in the loop covers just what the saves do.
    const QStringList before = listing(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegSaveResult result = DCSavetoJPEG(c.picture, c.picture.width(), c.picture.height(), c.target, 50, 0);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failure, c.kind ? JpegFailure::FileRefused : JpegFailure::EncoderError);
        // Compares two optionals, so for the encoder's own failure this checks that no file error
        // was reported at all.
        EXPECT_EQ(result.fileError, c.kind) << qPrintable(result.detail);
        EXPECT_EQ(listing(dir.path()), before);
        // The listing above shows names in the top folder alone, so the inside of the folder and
        // the bytes of the two files are checked separately.
        EXPECT_EQ(listing(path("folder")), QStringList{QStringLiteral("inner")});
        EXPECT_EQ(readFile(path("old.jpg")), kPreviousFile);
        EXPECT_EQ(readFile(path("plain.txt")), kPreviousFile);
    }
}

// The names sit at or just below 255 bytes, so a temporary name made by adding anything much to
// the target's would be too long. The case with a suffix is 83 kana, two letters and .jpg: 249 + 2
// + 4 = 255.
struct LongNameCase {
    const char* name;
    QString fileName;
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.name; }

class LongNameTest : public JpegWriterTest, public ::testing::WithParamInterface<LongNameCase> { };

TEST_P(LongNameTest, AnExistingFileIsReplacedAndKeptWhenTheSaveFails)
{
    const QString target = path(GetParam().fileName);
    // Shows that the file system itself accepts the name, so a later failure belongs to the save
    // and not to the length.
    ASSERT_TRUE(writeFile(target, kPreviousFile)) << "the file system should take the name";

    // A failure after the temporary file was made leaves the old file whole and nothing beside it.
    const QImage tooWide = smoothPicture(65501, 1);
    // Fails in the encoder and not over the name, which exercises the clean-up under a long name.
    // The second save then has to work on the same target.
    EXPECT_FALSE(DCSavetoJPEG(tooWide, tooWide.width(), 1, target, 50, 0).ok());
    EXPECT_EQ(readFile(target), kPreviousFile);
    EXPECT_EQ(listing(dir.path()), QStringList{GetParam().fileName});

    const JpegSaveResult result = DCSavetoJPEG(smoothPicture(40, 24), 40, 24, target, 50, 0);
    ASSERT_TRUE(result.ok()) << qPrintable(result.detail);
    EXPECT_EQ(decode(target).size(), QSize(40, 24));
    EXPECT_EQ(listing(dir.path()), QStringList{GetParam().fileName});
}

// 83 Japanese characters are 249 bytes; 255 bytes is the most that common file systems take.
INSTANTIATE_TEST_SUITE_P(Names, LongNameTest,
                         ::testing::Values(LongNameCase{"Japanese249", nameOfBytes(249)},
                                           LongNameCase{"Japanese250", nameOfBytes(250)},
                                           LongNameCase{"Japanese253", nameOfBytes(253)},
                                           LongNameCase{"Japanese255", nameOfBytes(255)},
                                           LongNameCase{"Japanese255Jpg", nameOfBytes(251) + QStringLiteral(".jpg")},
                                           LongNameCase{"Ascii255", QString(255, u'a')}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(JpegWriterTest, ReadOnlyFolderKeepsItsFile)
{
    const QString folder = path("locked");
    const QString target = folder + QStringLiteral("/out.jpg");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    ASSERT_TRUE(writeFile(target, kPreviousFile));
    // Read before the rights are taken away, so that the destructor below can give back exactly
    // these.
    const QFile::Permissions writable = QFileInfo(folder).permissions();
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::ExeOther));
    // Without write access to the folder its file could not be deleted, and the temporary folder
    // would stay behind. The object also acts when an assertion or a skip leaves the test early.
    struct Restore {
        QString folder;
        QFile::Permissions permissions;
        ~Restore() { QFile::setPermissions(folder, permissions); }
    } restore{folder, writable};

    // Root writes through permissions; there the folder becomes read-only by mounting it so.
    struct Unmount {
        QString folder;
        bool mounted = false;
        // Declared after restore and so destroyed before it: the mount goes first, and the rights
        // are then given back to the real folder underneath.
        ~Unmount()
        {
            if (mounted)
                QProcess::execute(QStringLiteral("umount"), {folder});
        }
    } unmount{folder};
    {
        QFile probe(folder + QStringLiteral("/probe"));
        // Trying to create a file is the direct test of whether the rights bind this user. If it
        // works, the probe is removed again, so the final listing is not disturbed.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
#if defined(Q_OS_LINUX)
            const auto run = [](const QStringList& arguments) {
                QProcess process;
                process.start(QStringLiteral("mount"), arguments);
                // A mount command that is missing, takes too long, crashes or returns an error
                // counts as no mount in every case.
                return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
                       && process.exitCode() == 0;
            };
            if (!run({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=64k"),
                      QStringLiteral("tmpfs"), folder}))
                GTEST_SKIP() << "permissions do not stop writes here and no read-only mount can be made";
            // Set straight after the mount succeeds, so the assertions that follow can fail
            // without leaving it in place.
            unmount.mounted = true;
            // The new mount hides the file written earlier, so it is written again, while the
            // mount still accepts writes. The remount to read-only has to come after that.
            ASSERT_TRUE(writeFile(target, kPreviousFile));
            ASSERT_TRUE(run({QStringLiteral("-o"), QStringLiteral("remount,ro"), folder}));
#else
            GTEST_SKIP() << "permissions do not stop writes here";
#endif
        }
    }
    const JpegSaveResult result = DCSavetoJPEG(smoothPicture(32, 32), 32, 32, target, 50, 0);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failure, JpegFailure::FileRefused);
    // The two ways of stopping the write give different errors: a read-only mount is named as
    // such, plain permissions as a lack of them.
    EXPECT_EQ(result.fileError, unmount.mounted ? FileErrorKind::ReadOnlyFileSystem : FileErrorKind::NoPermission);
    EXPECT_EQ(readFile(target), kPreviousFile);
    EXPECT_EQ(listing(folder), QStringList{QStringLiteral("out.jpg")});
}

TEST_F(JpegWriterTest, FullDiskKeepsTheOldFile)
{
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "needs a tiny tmpfs";
#else
    const QString folder = path("tiny");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tiny")));
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder});
    // Mounting normally needs root, so an ordinary user's run ends here as skipped and not as
    // failed.
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        GTEST_SKIP() << "cannot mount a tiny tmpfs here: " << mount.readAllStandardError().trimmed().toStdString();
    // Unmounts at the end of the body, before the fixture removes the folder that holds the mount
    // point.
    struct Unmount {
        QString folder;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {folder}); }
    } unmount{folder};

    const QString target = folder + QStringLiteral("/out.jpg");
    ASSERT_TRUE(writeFile(target, kPreviousFile));
    // Noise at high quality comes to several hundred KiB, far beyond the 64 KiB the disk holds.
    const JpegSaveResult result = DCSavetoJPEG(noisyPicture(400, 300), 400, 300, target, 95, 0);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failure, JpegFailure::FileRefused);
    // The kind is checked as well as the failure, since a full disk should be told apart from
    // other refused writes.
    EXPECT_EQ(result.fileError, FileErrorKind::DiskFull) << qPrintable(result.detail);
    EXPECT_EQ(readFile(target), kPreviousFile);
    EXPECT_EQ(listing(folder), QStringList{QStringLiteral("out.jpg")});
#endif
}

// The folder stays writable here. On Unix a rename over a read-only file needs rights to the
// folder alone, so the writer cannot count on the system to refuse the replacement.
TEST_F(JpegWriterTest, AFileThatMayNotBeWrittenIsKeptAndTheRefusalNamed)
{
    const QString target = path("locked.jpg");
    ASSERT_TRUE(writeFile(target, kPreviousFile));
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Root writes through permissions; there the file is made immutable instead, where the file system can.
    struct Unlock {
        QString file;
        bool immutable = false;
        // The immutable flag has to be cleared first, because while it is set the permissions
        // cannot be changed nor the file deleted. Write access is then given back so that the
        // folder can be cleaned up.
        ~Unlock()
        {
            if (immutable)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), file});
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        }
    } unlock{target};
    // True here means that the read-only mode does not bind this user, as with root.
    if (QFileInfo(target).isWritable()) {
        // The result is non-zero when chattr fails and also when it cannot be started, so both
        // lead to the skip.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), target}) != 0)
            GTEST_SKIP() << "permissions do not stop writes here and the file cannot be made immutable";
        unlock.immutable = true;
    }

    const JpegSaveResult result = DCSavetoJPEG(smoothPicture(32, 32), 32, 32, target, 50, 0);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.fileError, FileErrorKind::NoPermission) << qPrintable(result.detail);
    EXPECT_EQ(readFile(target), kPreviousFile);
    EXPECT_EQ(listing(dir.path()), QStringList{QStringLiteral("locked.jpg")});
}

TEST_F(JpegWriterTest, PermissionsAreThoseOfTheReplacedFileOrOfAnyNewFile)
{
    // Any file newly made in the folder gets what the umask and the folder give; the save's too.
    ASSERT_TRUE(writeFile(path("reference"), kPreviousFile));
    ASSERT_TRUE(DCSavetoJPEG(smoothPicture(16, 16), 16, 16, path("new.jpg"), 50, 0).ok());
    // Compares with a file made a moment earlier in the same folder, so the test holds under any
    // umask.
    EXPECT_EQ(QFile::permissions(path("new.jpg")), QFile::permissions(path("reference")));

#if defined(Q_OS_UNIX)
    // Modes beyond read-only are for systems that have them.
    const QFile::Permissions unusual = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(writeFile(path("kept.jpg"), kPreviousFile));
    ASSERT_TRUE(QFile::setPermissions(path("kept.jpg"), unusual));
    ASSERT_TRUE(DCSavetoJPEG(smoothPicture(16, 16), 16, 16, path("kept.jpg"), 50, 0).ok());
    // Qt also reports what the current user may do, in separate User flags that were not part of
    // what was set. They are masked out before comparing.
    EXPECT_EQ(QFile::permissions(path("kept.jpg")) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), unusual);
#endif
}

TEST_F(JpegWriterTest, SavingThroughALinkReplacesTheFileItLeadsTo)
{
#if !defined(Q_OS_UNIX)
    GTEST_SKIP() << "needs symbolic links";
#else
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    ASSERT_TRUE(writeFile(path("real/photo.jpg"), kPreviousFile));
    // The link holds the full path of the real file, and link.jpg is the name the save is given.
    ASSERT_TRUE(QFile::link(path("real/photo.jpg"), path("link.jpg")));
    ASSERT_TRUE(DCSavetoJPEG(smoothPicture(16, 16), 16, 16, path("link.jpg"), 50, 0).ok());
    // Renaming a new file onto the link's own name would replace the link and leave the real photo
    // untouched; this check and the next tell the two apart.
    EXPECT_TRUE(QFileInfo(path("link.jpg")).isSymbolicLink());
    EXPECT_EQ(decode(path("real/photo.jpg")).size(), QSize(16, 16));
    EXPECT_EQ(listing(path("real")), QStringList{QStringLiteral("photo.jpg")});
#endif
}

TEST_F(JpegWriterTest, RefusesTargetsThatAreNotFilesAndChangesNothing)
{
    struct Case {
        const char* name;
        QString target;
    };
    std::vector<Case> cases;
#if defined(Q_OS_UNIX)
    // Opening a pipe for writing normally blocks until something reads from it, so a save that
    // tried to open its target would hang here and not fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(path("pipe"), path("link-to-pipe")));
    // Binding the socket below is what creates its name in the folder. The name stays after the
    // descriptor is closed and goes with the temporary folder.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    struct CloseSocket {
        int fd;
        ~CloseSocket() { ::close(fd); }
    } closeSocket{listener};
    // Zeroed so that the path copied in below is followed by a zero byte; the strict comparison of
    // lengths makes sure that there is room for one.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(path("socket"));
    ASSERT_LT(static_cast<std::size_t>(socketName.size()), sizeof address.sun_path);
    std::copy(socketName.begin(), socketName.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    cases = {{"named pipe", path("pipe")}, {"socket", path("socket")}, {"link to a named pipe", path("link-to-pipe")}};
#else
    // The system takes NUL in any folder for the null device.
    cases = {{"null device", path("NUL")}};
#endif
    // Each name with what it is: a pipe turned into a file, or a link into one, shows.
    const auto types = [this] {
        QStringList seen;
        for (const QString& name : listing(dir.path())) {
            const QFileInfo info(path(name));
            seen << name + (info.isSymbolicLink() ? QStringLiteral(" -> ") + info.symLinkTarget() : QString())
                        + (info.isFile() ? QStringLiteral(" (file)") : QString());
        }
        return seen.join(QStringLiteral("; ")).toStdString();
    };
    const std::string before = types();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegSaveResult result = DCSavetoJPEG(smoothPicture(32, 32), 32, 32, c.target, 50, 0);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failure, JpegFailure::FileRefused);
        EXPECT_EQ(result.fileError, FileErrorKind::NotAFile) << qPrintable(result.detail);
        EXPECT_EQ(types(), before);
    }
#if defined(Q_OS_UNIX)
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path("pipe")).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::stat(socketName.constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
#endif
}

#if defined(Q_OS_LINUX)
// By convention the id of the unprivileged user nobody on Linux, used for the group as well.
constexpr uid_t kNobody = 65534;

/// Runs `body` in a child process that ends with what it returns; its exit code, or -1 when it did not
/// exit normally.
template <typename Body>
int exitCodeInChild(Body body)
{
    // The child gets a copy of the whole test program, and assertions failing there would not
    // reach the parent's results, so the body reports by its exit code. Ending with _exit skips
    // exit handlers and does not write out the parent's buffered output a second time.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    // Just 8 bits of the code survive, so bodies have to return values from 0 to 255. A child
    // ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

TEST_F(JpegWriterTest, TheNullDeviceIsRefusedBeforeAnythingIsWritten)
{
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "needs /dev/null and fork";
#else
    // The save runs as nobody, who cannot make a file in /dev: should the device not be refused, the save
    // fails another way, and /dev/null is never at risk.
    const int code = exitCodeInChild([] {
        // The group is changed first, because once the user id is no longer root the process may
        // not change its group any more.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return 100;
        const JpegSaveResult result = DCSavetoJPEG(smoothPicture(32, 32), 32, 32, QStringLiteral("/dev/null"), 50, 0);
        if (result.ok())
            return 101;
        // A file error is returned as its own number, well below 100, so it cannot be confused
        // with 100 for a failed change of user, 101 for a save that succeeded or 102 for a failure
        // without a file error.
        return result.fileError ? static_cast<int>(*result.fileError) : 102;
    });
    ASSERT_NE(code, 100) << "could not become nobody";
    EXPECT_EQ(code, static_cast<int>(FileErrorKind::NotAFile));
    struct stat info { };
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // Character device 1, 3 is the null device on Linux, so a different device under the name
    // would be noticed too.
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
    // Looks for names beginning with .tessly- that a save might have left in the folder of its
    // target.
    EXPECT_TRUE(QDir(QStringLiteral("/dev"))
                    .entryList({QStringLiteral(".tessly-*")}, QDir::AllEntries | QDir::Hidden | QDir::System)
                    .isEmpty());
#endif
}

#if defined(Q_OS_LINUX)
// The child's end of the pipe that tells the test the save has stopped with its file part written.
int stoppedPipe = -1;

// Holds the child where the file size limit stopped its write, once it has said so; only SIGKILL ends it.
extern "C" void holdOnFileSizeLimit(int)
{
    const char stopped = 'k';
    // write, _exit and pause may all be called from a signal handler. If the message cannot be
    // sent the child ends, and the parent then finds the pipe closed and does not wait for ever.
    if (::write(stoppedPipe, &stopped, 1) != 1)
        ::_exit(120);
    // pause returns after any handled signal, hence the loop. If the handler returned instead, the
    // write would fail with an error and the save could tidy up after itself, which is not the
    // situation under test.
    for (;;)
        ::pause();
}

/// Makes link() and linkat() fail with EPERM, as on a file system that takes no links.
bool refuseLinks()
{
#if defined(SYS_link)
    return tessly::test::failSystemCalls({{SYS_linkat, EPERM}, {SYS_link, EPERM}});
#else
    return tessly::test::failSystemCalls({{SYS_linkat, EPERM}});
#endif
}

/// The size of the file the process `pid` has open in `folder`, or -1 when it has none there.
qint64 sizeOfFileOpenIn(pid_t pid, const QString& folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // The links under /proc show resolved paths, so the folder is resolved as well. The final
    // slash keeps a neighbouring folder whose name merely begins the same from matching.
    const QByteArray prefix = QFile::encodeName(QFileInfo(folder).canonicalFilePath() + QLatin1Char('/'));
    qint64 size = -1;
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
        char to[4096];
        const ssize_t length = ::readlink(link.constData(), to, sizeof to);
        struct stat info { };
        // readlink adds no zero byte, so the length it returns marks the end. Comparing the
        // beginning also matches a file without a name, whose link text ends in (deleted), and
        // stat through the link reaches the open file itself.
        if (length > 0 && QByteArray(to, length).startsWith(prefix) && ::stat(link.constData(), &info) == 0)
            size = std::max<qint64>(size, info.st_size);
    }
    return size;
}
#endif

// The conditions the child saves under: nothing changed, /proc unmounted, or the link calls
// failing with EPERM.
enum class LinkWay { ThroughProc, Direct, Refused };

struct KilledSaveCase {
    const char* name;
    LinkWay way;
};

void PrintTo(const KilledSaveCase& c, std::ostream* os) { *os << c.name; }

class KilledSaveTest : public JpegWriterTest, public ::testing::WithParamInterface<KilledSaveCase> { };

// A child process saves a new file and over an old one, then starts a third save, which the file size
// limit stops part-way; the test kills it there. Only what the two whole saves wrote may remain.
TEST_P(KilledSaveTest, LeavesNothingButTheFilesOfWholeSaves)
{
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "needs fork and a file size limit";
#else
    const KilledSaveCase c = GetParam();
    const QString target = path(QStringLiteral("photo.jpg"));
    const QString fresh = path(QStringLiteral("new.jpg"));
    ASSERT_TRUE(writeFile(target, kPreviousFile));
    // The encoder is found before the fork, as a running program has found it by its first save.
    ASSERT_TRUE(DCSavetoJPEG(smoothPicture(8, 8), 8, 8, path(QStringLiteral("warm.jpg")), 50, 0).ok());
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("warm.jpg"))));
    const QImage whole = smoothPicture(40, 24);
    const QImage large = noisyPicture(600, 400);
    // Far below what the noise needs at quality 95, so the third save is certain to meet the
    // limit.
    constexpr rlim_t kLimit = 100000;

    int pipeEnds[2];
    // O_CLOEXEC keeps the pipe from being inherited by programs started later, which could hold it
    // open.
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GT(child, -1);
    if (child == 0) {
        ::close(pipeEnds[0]);
        stoppedPipe = pipeEnds[1];
        // The child reports in one letter and ends at once: u when the conditions cannot be set
        // up, f when a whole save failed, d when the large save returned without being stopped.
        // The handler sends k.
        const auto say = [](char what) {
            (void)!::write(stoppedPipe, &what, 1);
            ::_exit(0);
        };
        if (c.way == LinkWay::Direct) {
            // The mounts are made private before /proc is taken away, so the change stays inside
            // the child's own namespace. The last check makes sure that no other /proc lay
            // underneath.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::umount2("/proc", MNT_DETACH) != 0 || ::access("/proc/self/fd", F_OK) == 0)
                say('u');
        }
        if (c.way == LinkWay::Refused && !refuseLinks())
            say('u');
        // Both whole saves run under the chosen conditions but before the size limit, so they show
        // that saving works this way for a new name and for an existing one.
        if (!DCSavetoJPEG(whole, 40, 24, fresh, 50, 0).ok() || !DCSavetoJPEG(whole, 40, 24, target, 50, 0).ok())
            say('f');
        struct sigaction action { };
        action.sa_handler = holdOnFileSizeLimit;
        const rlimit limit{kLimit, kLimit};
        // The handler is needed because SIGXFSZ ends a process by default. The limit comes last,
        // since it would apply to all files the child writes from then on.
        if (::sigaction(SIGXFSZ, &action, nullptr) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            say('u');
        (void)DCSavetoJPEG(large, 600, 400, target, 95, 0);
        say('d');
    }
    ::close(pipeEnds[1]);
    // Kills and reaps the child should the test end early. Never with a pid of -1 or 0, which kill() takes
    // for every process, or the whole group.
    struct Reap {
        pid_t pid;
        int pipe;
        bool reaped = false;
        // Closing the pipe belongs here too, so the descriptor is released whichever way the test
        // ends. The wait after the kill keeps a dead child from lingering in the process table.
        ~Reap()
        {
            if (pid > 0 && !reaped) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            ::close(pipe);
        }
    } reap{child, pipeEnds[0]};

    char said = 0;
    // The parent has closed its own writing end, so if the child dies without a message the read
    // returns 0 instead of blocking.
    ASSERT_EQ(::read(pipeEnds[0], &said, 1), 1) << "the child ended without a word";
    if (said == 'u')
        GTEST_SKIP() << "cannot set up the child's conditions here (needs root for a mount namespace)";
    ASSERT_NE(said, 'f') << "a whole save failed in the child";
    // A d would mean that the limit never stopped the save, and killing the child would then prove
    // nothing.
    ASSERT_EQ(said, 'k') << "the large save was not stopped part-way";
    // What the stopped save has written stands in a file that the child holds open in the folder.
    EXPECT_EQ(sizeOfFileOpenIn(child, dir.path()), qint64{kLimit});

    // SIGKILL cannot be caught, so no destructor or handler of the child gets to clean up.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Set once the child has been collected: its pid may then be given to another process, which
    // the destructor must not kill.
    reap.reaped = true;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Compared as one sorted string, so a failure shows the names of whatever else was left.
    EXPECT_EQ(listing(dir.path()).join(QStringLiteral(", ")).toStdString(), "new.jpg, photo.jpg");
    EXPECT_EQ(decode(target).size(), QSize(40, 24));
    EXPECT_EQ(decode(fresh).size(), QSize(40, 24));
#endif
}

INSTANTIATE_TEST_SUITE_P(LinkWays, KilledSaveTest,
                         ::testing::Values(KilledSaveCase{"ThroughProc", LinkWay::ThroughProc},
                                           KilledSaveCase{"WithoutProc", LinkWay::Direct},
                                           KilledSaveCase{"LinksRefused", LinkWay::Refused}),
                         [](const auto& test) { return std::string(test.param.name); });

enum class Fault { None, SyncFails, CloseFails };

struct FaultCase {
    const char* name;
    bool unnamedTemporaries; // else the system gives none, as a file system without them
    Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

#if defined(Q_OS_LINUX)
// The error the system's calls fail with.
const QString kInjectedError = qt_error_string(EIO);

/// Runs `save` in a child process whose flush or close of any file fails with EIO, and where O_TMPFILE fails
/// unless `c` has unnamed temporaries; what it returns, or 100 when the faults could not be set.
int withFaults(const FaultCase& c, const std::function<int()>& save)
{
    return exitCodeInChild([&] {
        using tessly::test::SystemCallFault;
        // O_TMPFILE as the kernel sees it: its own bit beside O_DIRECTORY.
        const SystemCallFault noUnnamedFiles{SYS_openat, EOPNOTSUPP, 2, std::uint32_t(O_TMPFILE & ~O_DIRECTORY)};
        const SystemCallFault fault{c.fault == Fault::SyncFails ? SYS_fsync : SYS_close, EIO};
        bool set = true;
        if (!c.unnamedTemporaries && c.fault != Fault::None)
            set = tessly::test::failSystemCalls({noUnnamedFiles, fault});
        else if (!c.unnamedTemporaries)
            set = tessly::test::failSystemCalls({noUnnamedFiles});
        else if (c.fault != Fault::None)
            set = tessly::test::failSystemCalls({fault});
        return set ? save() : 100;
    });
}
#elif defined(Q_OS_WIN)
const QString kInjectedError = qt_error_string(ERROR_IO_DEVICE);

decltype(&CloseHandle) realCloseHandle = nullptr;

BOOL WINAPI failingFlush(HANDLE)
{
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
}

// Closes, as a close that fails still does, and says it failed.
BOOL WINAPI failingClose(HANDLE handle)
{
    realCloseHandle(handle);
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
}

// A file system that can neither mark a file for deletion nor rename it by its handle.
BOOL WINAPI refusedFileInformation(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

/// Runs `save` while the program's FlushFileBuffers or CloseHandle fails with ERROR_IO_DEVICE, and its
/// SetFileInformationByHandle fails unless `c` has unnamed temporaries; what it returns, or 100 when the
/// calls could not be swapped.
int withFaults(const FaultCase& c, const std::function<int()>& save)
{
    using tessly::test::ImportPatch;
    std::optional<ImportPatch> noUnnamedFiles;
    if (!c.unnamedTemporaries) {
        noUnnamedFiles.emplace("kernel32.dll", "SetFileInformationByHandle",
                               reinterpret_cast<void*>(&refusedFileInformation));
        if (!noUnnamedFiles->applied())
            return 100;
    }
    realCloseHandle = &CloseHandle;
    std::optional<ImportPatch> fault;
    if (c.fault == Fault::SyncFails)
        fault.emplace("kernel32.dll", "FlushFileBuffers", reinterpret_cast<void*>(&failingFlush));
    else if (c.fault == Fault::CloseFails)
        fault.emplace("kernel32.dll", "CloseHandle", reinterpret_cast<void*>(&failingClose));
    if (fault && !fault->applied())
        return 100;
    if (fault && c.fault == Fault::CloseFails)
        realCloseHandle = reinterpret_cast<decltype(&CloseHandle)>(fault->original());
    return save();
}
#endif

class FaultedSaveTest : public JpegWriterTest, public ::testing::WithParamInterface<FaultCase> { };

// A save over an old file whose flush or close of the file fails with an I/O error, as on a network disk or a
// failing one: the save says so, the old file stays whole, and nothing of ours is left, whichever kind of
// temporary file the system gave.
TEST_P(FaultedSaveTest, ReportsTheFailureKeepsTheOldFileAndLeavesNothing)
{
    const FaultCase c = GetParam();
#if defined(Q_OS_WIN)
    if (c.unnamedTemporaries && c.fault == Fault::CloseFails)
        GTEST_SKIP() << "the file marked for deletion is closed only once it has taken the target's place";
#elif !defined(Q_OS_LINUX)
    GTEST_SKIP() << "needs a way to make the system's calls fail";
#endif
    const QString target = path(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(writeFile(target, kPreviousFile));
    // The encoder is found first, as a running program has found it by its first save.
    ASSERT_TRUE(DCSavetoJPEG(smoothPicture(8, 8), 8, 8, path(QStringLiteral("warm.jpg")), 50, 0).ok());
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("warm.jpg"))));
    const QImage picture = smoothPicture(40, 24);

    const int code = withFaults(c, [&] {
        const JpegSaveResult result = DCSavetoJPEG(picture, 40, 24, target, 50, 0);
        if (c.fault == Fault::None)
            return result.ok() ? 0 : 101;
        if (result.ok())
            return 102;
        return result.failure == JpegFailure::FileRefused && result.fileError == FileErrorKind::Other
                       && result.detail == kInjectedError
                   ? 0
                   : 103;
    });
    ASSERT_NE(code, 100) << "the faults cannot be set here";
    EXPECT_EQ(code, 0) << (code == 102 ? "the save reported success" : "the save failed otherwise");
    EXPECT_EQ(listing(dir.path()).join(QStringLiteral(", ")).toStdString(), "photo.jpg");
    if (c.fault == Fault::None)
        EXPECT_EQ(decode(target).size(), QSize(40, 24));
    else
        EXPECT_EQ(readFile(target), kPreviousFile);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultedSaveTest,
                         ::testing::Values(FaultCase{"UnnamedSyncFails", true, Fault::SyncFails},
                                           FaultCase{"UnnamedCloseFails", true, Fault::CloseFails},
                                           FaultCase{"NamedSyncFails", false, Fault::SyncFails},
                                           FaultCase{"NamedCloseFails", false, Fault::CloseFails},
                                           FaultCase{"NamedSaves", false, Fault::None}),
                         [](const auto& test) { return std::string(test.param.name); });

// A save that the system kills in another program, as a user's kill or a crash ends it: the part it wrote
// goes with the process, on Windows as on Linux.
TEST_F(JpegWriterTest, ASaveKilledInAnotherProgramLeavesOnlyTheOldFile)
{
    // The helper is looked for beside the test program, so both have to be built into the same
    // folder.
    const QString helper
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessly_part_way_save"));
    const QString target = path(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(writeFile(target, kPreviousFile));
    const std::string before = listing(dir.path()).join(QStringLiteral(", ")).toStdString();

    QProcess save;
    save.start(helper, {target, QStringLiteral("100000")});
    ASSERT_TRUE(save.waitForStarted(30000)) << qPrintable(save.errorString());
    // Waits for a whole line, since its bytes may arrive in pieces. The loop also ends when
    // nothing comes for 30 seconds or the helper has ended, and the check below then fails with
    // its error output.
    while (!save.canReadLine() && save.waitForReadyRead(30000)) { }
    ASSERT_EQ(save.readLine().trimmed().toStdString(), "written") << save.readAllStandardError().toStdString();
    save.kill();
    ASSERT_TRUE(save.waitForFinished(30000));
    // Confirms that the helper was ended by the kill and had not finished by itself before.
    EXPECT_EQ(save.exitStatus(), QProcess::CrashExit);

    // The system may close a killed program's files a moment after it reports the program ended.
    QElapsedTimer waited;
    waited.start();
    std::string after = listing(dir.path()).join(QStringLiteral(", ")).toStdString();
    // Looks again every 20 ms for up to 10 seconds and stops as soon as the folder is back to its
    // old state. A file that really stays behind fails the comparison after the loop.
    while (after != before && waited.elapsed() < 10000) {
        QThread::msleep(20);
        after = listing(dir.path()).join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(readFile(target), kPreviousFile);
}

/// A memory device that takes `limit` bytes and then fails like a full disk.
class FailingBuffer : public QBuffer {
public:
    // The limit counts all bytes over the life of the device, not those of a single write.
    explicit FailingBuffer(qint64 limit)
        : limit_(limit)
    {
    }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        // The buffer's size is what has been accepted so far, as data arrives in order from the
        // start. With a limit of 100000 and 65536 bytes stored, 34464 more are taken.
        const qint64 room = limit_ - size();
        if (room <= 0) {
            setErrorString(QStringLiteral("simulated device failure"));
            return -1;
        }
        // Takes part of the data and reports the smaller count, as a device does when it fills up.
        // The write after that finds no room and gets -1.
        return QBuffer::writeData(data, std::min(len, room));
    }

private:
    qint64 limit_;
};

TEST_F(JpegWriterTest, DeviceFailureAnywhereIsReportedAndTheNextSaveWorks)
{
    const QImage small = smoothPicture(32, 32);
    const QImage large = noisyPicture(600, 400);
    QBuffer reference;
    ASSERT_TRUE(reference.open(QIODevice::WriteOnly));
    // This undisturbed save sets the length for the last case and the bytes that the later saves
    // are compared with.
    ASSERT_TRUE(writeJpeg(reference, large, 600, 400, 95).ok());
    const qint64 fullSize = reference.data().size();
    ASSERT_GT(fullSize, 3 * 64 * 1024) << "the noise should span several chunks";

    struct Case {
        const char* name;
        // Points at one of the two pictures above, which live until the end of the test.
        const QImage* picture;
        qint64 limit;
    };
    const std::vector<Case> cases = {
        {"small file, nothing accepted", &small, 0},      {"first chunk refused", &large, 0},
        {"fails at a chunk boundary", &large, 64 * 1024}, {"short write inside a chunk", &large, 100000},
        {"last byte refused", &large, fullSize - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingBuffer device(c.limit);
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        const JpegSaveResult result = writeJpeg(device, *c.picture, c.picture->width(), c.picture->height(), 95);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.failure, JpegFailure::WriteFailed);
        // The device's own words have to reach the caller, not just the fact that writing failed.
        EXPECT_TRUE(result.detail.contains(QStringLiteral("simulated device failure"))) << qPrintable(result.detail);

        // libjpeg's state from the failed run must not leak into the next one.
        QBuffer again;
        ASSERT_TRUE(again.open(QIODevice::WriteOnly));
        ASSERT_TRUE(writeJpeg(again, large, 600, 400, 95).ok());
        // Equal bytes and not just success: a setting or half-filled buffer carried over from the
        // failed run would change the output.
        EXPECT_TRUE(again.data() == reference.data());
    }
}

TEST_F(JpegWriterTest, DeviceNotOpenForWritingFails)
{
    QBuffer closed;
    // A buffer that was never opened has to be refused as well as one opened for reading alone.
    EXPECT_FALSE(writeJpeg(closed, smoothPicture(8, 8), 8, 8, 50).ok());
    QBuffer readOnly;
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    const JpegSaveResult result = writeJpeg(readOnly, smoothPicture(8, 8), 8, 8, 50);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failure, JpegFailure::DeviceNotOpen);
    EXPECT_TRUE(readOnly.data().isEmpty());
}

TEST_F(JpegWriterTest, MissingEncoderFailsCleanlyAndIsLookedForAgain)
{
    struct Case {
        const char* name;
        const char* library;
    };
    const std::vector<Case> cases
        = { {"no such library", "tessly-no-such-jpeg-library"},
    // Loads fine (this process already uses it) but has none of libjpeg's functions.
#if defined(Q_OS_WIN)
            {"library without the functions", "kernel32.dll"},
#else
            {"library without the functions", "libQt6Core.so.6"},
#endif
          };
    ASSERT_TRUE(writeFile(path("out.jpg"), kPreviousFile));
    const QImage dc = smoothPicture(32, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A working encoder found earlier must not hide the switch.
        ASSERT_TRUE(DCSavetoJPEG(dc, 32, 32, path("warm.jpg"), 50, 0).ok());
        ASSERT_TRUE(QFile::remove(path("warm.jpg")));

        tessly::testing::setJpegLibrary(c.library);
        const JpegSaveResult result = DCSavetoJPEG(dc, 32, 32, path("out.jpg"), 50, 0);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.failure == JpegFailure::EncoderNotFound || result.failure == JpegFailure::EncoderLacks);
        EXPECT_FALSE(result.detail.isEmpty());
        EXPECT_EQ(readFile(path("out.jpg")), kPreviousFile);
        EXPECT_EQ(listing(dir.path()), QStringList{QStringLiteral("out.jpg")});

        QBuffer device;
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        EXPECT_FALSE(writeJpeg(device, dc, 32, 32, 50).ok());
        EXPECT_TRUE(device.data().isEmpty());

        // Back on the real library, the next save finds it again.
        tessly::testing::resetJpegLibrary();
        const JpegSaveResult retry = DCSavetoJPEG(dc, 32, 32, path("out.jpg"), 50, 0);
        ASSERT_TRUE(retry.ok()) << qPrintable(retry.detail);
        EXPECT_EQ(decode(path("out.jpg")).size(), QSize(32, 32));
        ASSERT_TRUE(writeFile(path("out.jpg"), kPreviousFile));
    }
}

class FileNameTest : public JpegWriterTest, public ::testing::WithParamInterface<const char*> { };

// The whole listing has to equal the given name, so an added suffix, a changed character or a
// second file would fail. The names include characters outside the 16-bit range, which QString
// holds as pairs.
TEST_P(FileNameTest, SavesUnderExactlyTheGivenName)
{
    const QString name = QString::fromUtf8(GetParam());
    const QImage dc = smoothPicture(40, 20);
    const JpegSaveResult result = DCSavetoJPEG(dc, 40, 20, path(name), 50, 0);
    ASSERT_TRUE(result.ok()) << qPrintable(result.detail);
    EXPECT_EQ(listing(dir.path()), QStringList{name});
    EXPECT_EQ(decode(path(name)).size(), QSize(40, 20));
}

// No name function is given, so GoogleTest numbers the cases; most of these values could not serve
// as test names.
INSTANTIATE_TEST_SUITE_P(Names, FileNameTest,
                         ::testing::Values("モザイク済み写真.jpg", "夏の思い出 😀🎨.jpg", "拡張子なし", "photo.JPEG.bak",
                                           "ｶﾀｶﾅ＆記号 (1).jpg"));

TEST_F(JpegWriterTest, ReplacesAnExistingFileCompletely)
{
    // The old file is longer than the new one: nothing of it may remain at the end.
    ASSERT_TRUE(writeFile(path("out.jpg"), QByteArray(200000, 'x')));
    ASSERT_TRUE(DCSavetoJPEG(smoothPicture(16, 16), 16, 16, path("out.jpg"), 50, 0).ok());
    const QByteArray saved = readFile(path("out.jpg"));
    // A save that wrote over the start of the old file without cutting it would keep the length of
    // 200000.
    EXPECT_LT(saved.size(), 200000);
    EXPECT_FALSE(segmentsOf(saved).empty()) << "the file must end in EOI with nothing after it";
    EXPECT_EQ(decode(saved).size(), QSize(16, 16));
    EXPECT_EQ(listing(dir.path()), QStringList{QStringLiteral("out.jpg")});
}

} // namespace
