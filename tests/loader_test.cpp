// SPDX-License-Identifier: MIT
#include "processing/CommandError.h"
#include "processing/PictureLoader.h"
#include "processing/Reduction.h"
#include "support/BlockingNonFiles.h"
#include "support/FailingAllocations.h"
#include "support/Fixtures.h"
#include "support/FreshMemory.h"
#include "support/PictureFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tessly {
namespace {

using test::FreshMemoryByte;
using test::patternColor;
using test::patternImage;
using test::refusal;
using test::tryLoad;

// Refused by our own size check, not by an allocation that failed on the way.
void expectRefusedAsTooLarge(const QString& file)
{
    try {
        (void)LoadPicture(file);
        ADD_FAILURE() << file.toStdString() << " opened";
    } catch (const CommandError& error) {
        EXPECT_STREQ(error.what(), "the picture is too large");
    }
}

class Loader : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    void writeBytes(const QString& file, const QByteArray& bytes) const
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    QTemporaryDir dir;
};

QByteArray encode(const QImage& image, const char* format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

TEST_F(Loader, ReadsEveryFormatByItsContent)
{
    const QImage picture = patternImage(37, 21);
    const struct {
        const char* format;
        const char* name;
        bool lossless;
    } cases[] = {
        {"PNG", "a.png", true},  {"BMP", "a.bmp", true},         {"TIFF", "a.tif", true}, {"WEBP", "a.webp", false},
        {"JPG", "a.jpg", false}, {"PNG", "png-named.jpg", true}, // the dialog's "*.jpg" entry may well pick one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(c.name), encode(picture, c.format));
        const StdPicture loaded = LoadPicture(path(c.name));
        ASSERT_NE(loaded.Handle(), 0);
        EXPECT_EQ(loaded.image().size(), QSize(37, 21));
        EXPECT_EQ(loaded.image().format(), QImage::Format_RGB32);
        if (c.lossless) {
            for (const QPoint at : {QPoint(0, 0), QPoint(36, 20), QPoint(17, 9)})
                EXPECT_EQ(loaded.image().pixel(at) & 0xffffffu,
                          rgb32FromColor(patternColor(at.x(), at.y())) & 0xffffffu);
        }
    }
}

TEST_F(Loader, ReadsAGif)
{
    // One red pixel: header, a two-entry colour table, one image of LZW codes clear, 0, end.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0,    0, 0,  0,
                                 0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, ';'};
    writeBytes(path("red.gif"), QByteArray(reinterpret_cast<const char*>(gif), sizeof gif));
    const StdPicture loaded = LoadPicture(path("red.gif"));
    ASSERT_EQ(loaded.image().size(), QSize(1, 1));
    EXPECT_EQ(loaded.image().pixel(0, 0), 0xffff0000u);
}

TEST_F(Loader, RefusesAHeaderThatClaimsAnAbsurdSize)
{
    QByteArray jpeg = encode(patternImage(16, 16), "JPG");
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(sof, 0);
    // SOF0: marker, length (2), precision (1), height (2), width (2).
    for (const qsizetype at : {sof + 5, sof + 7}) {
        jpeg[at] = char(60000 >> 8);
        jpeg[at + 1] = char(60000 & 0xff);
    }
    writeBytes(path("bomb.jpg"), jpeg);
    expectRefusedAsTooLarge(path("bomb.jpg"));
}

TEST_F(Loader, RefusesASideLongerThanTheSamplingCountersReach)
{
    // A 24-bit bitmap one pixel high and 2^24 + 1 wide: few pixels, but a side no counter can step along.
    const qint32 width = (1 << 24) + 1;
    const qint32 rowBytes = (width * 3 + 3) / 4 * 4;
    QByteArray bmp;
    QDataStream out(&bmp, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54 + rowBytes) << quint32(0) << quint32(54);
    out << quint32(40) << width << qint32(1) << quint16(1) << quint16(24) << quint32(0) << quint32(rowBytes)
        << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    bmp.append(QByteArray(rowBytes, '\x40'));
    writeBytes(path("long.bmp"), bmp);
    expectRefusedAsTooLarge(path("long.bmp"));
}

TEST_F(Loader, OpensAPictureAboveQtsDefaultAllocationLimit)
{
    // 6000 x 6000 x 4 bytes is 144 MB, past the 128 MB that Qt allows by default.
    QImage large(6000, 6000, QImage::Format_RGB32);
    large.fill(0xff808080u);
    large.setPixel(5999, 5999, 0xffffffffu);
    writeBytes(path("large.png"), encode(large, "PNG"));
    large = QImage();
    const StdPicture loaded = LoadPicture(path("large.png"));
    ASSERT_EQ(loaded.image().size(), QSize(6000, 6000));
    EXPECT_EQ(loaded.image().pixel(5999, 5999), 0xffffffffu);
}

TEST_F(Loader, FailsOnAMissingFileAndOnOneThatIsNoPicture)
{
    writeBytes(path("notes.jpg"), "these are words, not pixels\n");
    writeBytes(path("empty.bmp"), QByteArray());
    QByteArray cut = encode(patternImage(64, 64), "PNG");
    cut.truncate(40);
    writeBytes(path("cut.png"), cut);
    for (const char* name : {"missing.jpg", "notes.jpg", "empty.bmp", "cut.png"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW((void)LoadPicture(path(name)), CommandError);
    }
    EXPECT_THROW((void)LoadPicture(dir.path()), CommandError);
}

#if !defined(Q_OS_WIN)
// A FIFO without a writer and a terminal that no one types into would hold an open or a read for ever: they
// are refused for what they are, at once, never opened.
TEST_F(Loader, RefusesWhatIsNoFileWithoutWaitingForIt)
{
    const struct {
        const char* name;
        std::unique_ptr<test::BlockingNonFile> thing;
    } cases[] = {{"a FIFO", test::fifoWithoutWriter(dir.path())}, {"a character device", test::silentTerminal()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.thing == nullptr) {
            ADD_FAILURE() << "the system gives none";
            continue;
        }
        std::string reason;
        EXPECT_TRUE(test::returnsOnItsOwn([&] { reason = refusal(c.thing->path()); }, *c.thing))
            << "the loader waited on it";
        EXPECT_EQ(reason, "no such file");
    }
}
#endif

// Keeps the readers' complaints about damaged files out of the test log.
class QuietReaders {
public:
    QuietReaders()
        : previous_(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}))
    {
    }
    ~QuietReaders() { qInstallMessageHandler(previous_); }
    QuietReaders(const QuietReaders&) = delete;
    QuietReaders& operator=(const QuietReaders&) = delete;

private:
    QtMessageHandler previous_;
};

std::uint32_t wordAt(const QImage& image, int x, int y)
{
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

// What a session does before the next open: a picture opened and reduced to a working picture, both let go
// again, so that their memory is there for the next picture to be handed.
void openAndReduceAnEarlierPicture(const QString& file)
{
    const QImage secret = patternImage(61, 47).mirrored(true, false);
    ASSERT_TRUE(secret.save(file, "PNG"));
    PictureBox copy(0, 0);
    copy.setPicture(LoadPicture(file));
    PictureBox working(0, 0);
    reduceByPointSampling(copy, working, lookupSizeChoice(50));
    ASSERT_GT(working.ScaleWidth(), 0.0f);
}

// ---- Orientation

// Four quadrants of 32 x 16, whole blocks of the JPEG's colour sampling, so that they stay apart.
QImage quadrants()
{
    QImage image(64, 32, QImage::Format_RGB32);
    const QRgb colours[] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, colours[(y / 16) * 2 + x / 32]);
    return image;
}

enum class Quadrant { Red, Green, Blue, White };

QColor quadrantColor(Quadrant q)
{
    switch (q) {
    case Quadrant::Red:
        return Qt::red;
    case Quadrant::Green:
        return Qt::green;
    case Quadrant::Blue:
        return Qt::blue;
    case Quadrant::White:
        return Qt::white;
    }
    return {};
}

struct OrientationCase {
    int value;
    bool quarterTurn;
    Quadrant topLeft, topRight, bottomLeft, bottomRight; // as a viewer shows the photo
};

// The stored photo has red top left, green top right, blue bottom left and white bottom right.
const OrientationCase kOrientations[] = {
    {1, false, Quadrant::Red, Quadrant::Green, Quadrant::Blue, Quadrant::White},
    {2, false, Quadrant::Green, Quadrant::Red, Quadrant::White, Quadrant::Blue}, // mirrored
    {3, false, Quadrant::White, Quadrant::Blue, Quadrant::Green, Quadrant::Red}, // upside down
    {4, false, Quadrant::Blue, Quadrant::White, Quadrant::Red, Quadrant::Green}, // flipped
    {5, true, Quadrant::Red, Quadrant::Blue, Quadrant::Green, Quadrant::White},  // transposed
    {6, true, Quadrant::Blue, Quadrant::Red, Quadrant::White, Quadrant::Green},  // a quarter clockwise
    {7, true, Quadrant::White, Quadrant::Green, Quadrant::Blue, Quadrant::Red},  // transversed
    {8, true, Quadrant::Green, Quadrant::White, Quadrant::Red, Quadrant::Blue},  // a quarter anticlockwise
};

void expectQuadrant(const QImage& image, QPoint at, Quadrant expected)
{
    const QColor seen = image.pixelColor(at);
    const QColor want = quadrantColor(expected);
    EXPECT_NEAR(seen.red(), want.red(), 40) << at.x() << "," << at.y();
    EXPECT_NEAR(seen.green(), want.green(), 40) << at.x() << "," << at.y();
    EXPECT_NEAR(seen.blue(), want.blue(), 40) << at.x() << "," << at.y();
}

TEST_F(Loader, TurnsAPhotoUprightByItsExifSegmentWhereverItStands)
{
    const QByteArray jpeg = test::encoded(quadrants(), "JPG", 100);
    for (const bool xmpFirst : {false, true}) {
        for (const test::ByteOrder order : {test::ByteOrder::Intel, test::ByteOrder::Motorola}) {
            for (const OrientationCase& c : kOrientations) {
                // With Exif first Qt's reader would turn the photo too; turned twice it would show wrong.
                SCOPED_TRACE(::testing::Message() << (xmpFirst ? "after XMP, " : "Exif first, ")
                                                  << (order == test::ByteOrder::Intel ? "II, " : "MM, ") << c.value);
                const QByteArray exif = test::exifSegment(c.value, order);
                const QString file = path("photo.jpg");
                writeBytes(file, test::withSegments(jpeg, xmpFirst ? std::vector{test::xmpSegment(), exif}
                                                                   : std::vector{exif, test::xmpSegment()}));
                const QImage loaded = LoadPicture(file).image();
                ASSERT_EQ(loaded.size(), c.quarterTurn ? QSize(32, 64) : QSize(64, 32));
                const int right = loaded.width() - 8;
                const int bottom = loaded.height() - 8;
                expectQuadrant(loaded, {8, 8}, c.topLeft);
                expectQuadrant(loaded, {right, 8}, c.topRight);
                expectQuadrant(loaded, {8, bottom}, c.bottomLeft);
                expectQuadrant(loaded, {right, bottom}, c.bottomRight);
            }
        }
    }
}

// A picture of 256 colours with every pixel its own neighbour's different.
QImage palettePattern(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(test::paletteWord(i));
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x * 7 + y * 13) % 256));
    return image;
}

TEST_F(Loader, TurnsATiffByItsOrientationTagPixelForPixel)
{
    using T = QImageIOHandler::Transformation;
    // Taller than the bands the loader converts at a time, and not square.
    const QImage pictures[] = {patternImage(70, 131), palettePattern(70, 131)};
    for (const QImage& picture : pictures) {
        for (const QImageIOHandler::Transformations turn :
             {T::TransformationNone, T::TransformationMirror, T::TransformationFlip, T::TransformationRotate180,
              T::TransformationRotate90, T::TransformationMirrorAndRotate90, T::TransformationFlipAndRotate90,
              T::TransformationRotate270}) {
            SCOPED_TRACE(::testing::Message() << "format " << picture.format() << ", turn " << int(turn));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "TIFF");
            writer.setTransformation(turn);
            ASSERT_TRUE(writer.write(picture));
            writeBytes(path("turned.tif"), bytes);
            // Qt's own order: mirror, then flip, then a quarter turn clockwise.
            QImage expected = picture.convertToFormat(QImage::Format_RGB32);
            expected = expected.mirrored(turn.testFlag(T::TransformationMirror), turn.testFlag(T::TransformationFlip));
            if (turn.testFlag(T::TransformationRotate90))
                expected = expected.transformed(QTransform().rotate(90));
            const QImage loaded = LoadPicture(path("turned.tif")).image();
            ASSERT_EQ(loaded.size(), expected.size());
            EXPECT_EQ(loaded, expected);
        }
    }
}

// ---- Pixels the file does not hold

struct CutCase {
    const char* name;
    test::BitmapLayout layout;
    int rowsKept; // whole stored rows left in the file
    bool halfRow; // and half of the next
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutOffBitmap : public Loader, public ::testing::WithParamInterface<CutCase> { };

TEST_P(CutOffBitmap, ShowsTheFillWhereTheFileEnds)
{
    const CutCase& c = GetParam();
    const QSize size(61, 47);
    int pixelStart = 0;
    int rowBytes = 0;
    const QByteArray whole = test::bitmap(size, c.layout, &pixelStart, &rowBytes);
    writeBytes(path("whole.bmp"), whole);
    writeBytes(path("cut.bmp"), whole.left(pixelStart + c.rowsKept * rowBytes + (c.halfRow ? rowBytes / 2 : 0)));
    const QImage expected = LoadPicture(path("whole.bmp")).image();
    const std::uint32_t fill = c.layout.bits <= 8 ? test::paletteWord(0) : kMissingPixelWord;

    openAndReduceAnEarlierPicture(path("earlier.png"));
    const FreshMemoryByte fresh(0x5a);
    const QImage loaded = LoadPicture(path("cut.bmp")).image();
    ASSERT_EQ(loaded.size(), size);
    ASSERT_EQ(loaded.format(), QImage::Format_RGB32);
    for (int stored = 0; stored < size.height(); ++stored) {
        const int y = c.layout.topDown ? stored : size.height() - 1 - stored;
        for (int x = 0; x < size.width(); ++x) {
            const std::uint32_t word = wordAt(loaded, x, y);
            if (stored < c.rowsKept) {
                ASSERT_EQ(word, wordAt(expected, x, y)) << "kept pixel " << x << "," << y;
            } else if (stored == c.rowsKept && c.halfRow) {
                // Decoded up to where the cut fell, or filled.
                if (word != fill) {
                    ASSERT_EQ(word, wordAt(expected, x, y)) << "pixel of the half row " << x << "," << y;
                }
            } else {
                ASSERT_EQ(word, fill) << "missing pixel " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, CutOffBitmap,
    ::testing::Values(CutCase{"OneBit", {1}, 20, true}, CutCase{"FourBits", {4}, 20, false},
                      CutCase{"EightBits", {8}, 9, true}, CutCase{"SixteenBits555", {16}, 30, true},
                      CutCase{"SixteenBits565", {16, false, true}, 1, false}, CutCase{"TwentyFourBits", {24}, 23, true},
                      CutCase{"TwentyFourBitsTopDown", {24, true}, 40, false}, CutCase{"ThirtyTwoBits", {32}, 0, true},
                      CutCase{"ThirtyTwoBitsWithAlpha", {32, false, true}, 12, true},
                      CutCase{"EightBitsTopDown", {8, true}, 3, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Loader, ShowsTheFirstPaletteColourWhereARunLengthBitmapSkips)
{
    // From the bottom-left: five pixels of entry 3, a jump of four columns and two rows, three of entry 7,
    // and the end of the bitmap long before its last row.
    const QSize size(40, 30);
    writeBytes(path("runs.bmp"), test::runLengthBitmap(size, {{5, 3}, {0, 4, 2}, {3, 7}}));
    openAndReduceAnEarlierPicture(path("earlier.png"));
    const FreshMemoryByte fresh(0xa5);
    const QImage loaded = LoadPicture(path("runs.bmp")).image();
    ASSERT_EQ(loaded.size(), size);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int row = size.height() - 1 - y;
            int index = 0;
            if (row == 0 && x < 5)
                index = 3;
            else if (row == 2 && x >= 9 && x < 12)
                index = 7;
            ASSERT_EQ(wordAt(loaded, x, y), test::paletteWord(index)) << x << "," << y;
        }
    }
}

struct Sample {
    const char* name;
    const char* reader; // the reader the file must reach
    std::function<QByteArray()> make;
    bool opens = true; // whole, it opens (else every cut is refused too)
};

void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

class CutOffFiles : public Loader, public ::testing::WithParamInterface<Sample> { };

// Cut at many lengths and damaged in places, a file of each format either fails to open or opens to the same
// picture whatever the memory held: no pixel comes from memory that neither the file nor a fill set.
// The Windows build carries no MNG reader (its Qt is built without libmng): there such a file reaches no
// reader at all, and its refusal is the plain unreadable file's.
bool readerInstalled(const char* format) { return QImageReader::supportedImageFormats().contains(format); }

TEST_P(CutOffFiles, OpenToTheSamePictureWhateverTheMemoryHeld)
{
    const Sample& sample = GetParam();
    if (!readerInstalled(sample.reader))
        GTEST_SKIP() << "no " << sample.reader << " reader is installed";
    const QByteArray whole = sample.make();
    ASSERT_FALSE(whole.isEmpty());
    {
        QBuffer buffer;
        buffer.setData(whole);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        ASSERT_EQ(reader.format(), QByteArray(sample.reader));
    }
    writeBytes(path("whole"), whole);
    const std::optional<QImage> complete = tryLoad(path("whole"));
    ASSERT_EQ(complete.has_value(), sample.opens);

    std::vector<QByteArray> variants;
    constexpr int kCuts = 40;
    for (int i = 1; i < kCuts; ++i)
        variants.push_back(whole.left(whole.size() * i / kCuts));
    for (const qsizetype length : {8, 16, 24, 40, 64})
        variants.push_back(whole.left(std::min(length, whole.size() - 1)));
    for (int i = 1; i <= 8; ++i) {
        QByteArray damaged = whole;
        const qsizetype at = whole.size() * i / 9;
        for (qsizetype k = at; k < std::min(at + 4, damaged.size()); ++k)
            damaged[k] = char(damaged[k] ^ 0x5a);
        variants.push_back(damaged);
    }

    openAndReduceAnEarlierPicture(path("earlier.png"));
    const QuietReaders quiet;
    for (std::size_t v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE(::testing::Message() << "variant " << v << " of " << variants[v].size() << " bytes");
        writeBytes(path("variant"), variants[v]);
        std::optional<QImage> first;
        std::optional<QImage> second;
        {
            const FreshMemoryByte fresh(0x11);
            first = tryLoad(path("variant"));
        }
        {
            const FreshMemoryByte fresh(0xee);
            second = tryLoad(path("variant"));
        }
        ASSERT_EQ(first.has_value(), second.has_value());
        if (!first)
            continue;
        EXPECT_TRUE(sample.opens) << "a cut of a file that is refused whole opened";
        ASSERT_EQ(first->size(), complete->size());
        ASSERT_EQ(first->format(), QImage::Format_RGB32);
        ASSERT_TRUE(*first == *second) << "pixels differ with what the memory held";
    }
}

QImage argbPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 5, (x * y) & 0xff, 0x40 + (x * 3 & 0xbf)));
    return image;
}

const QSize kSampleSize(61, 47);

QImage patternIn(QImage::Format format) { return patternImage(61, 47).convertToFormat(format); }

INSTANTIATE_TEST_SUITE_P(
    EveryReader, CutOffFiles,
    ::testing::Values(
        Sample{"Bmp24", "bmp", [] { return test::encoded(patternImage(61, 47), "BMP"); }},
        Sample{"Bmp8", "bmp", [] { return test::encoded(palettePattern(61, 47), "BMP"); }},
        Sample{"Bmp1", "bmp", [] { return test::encoded(patternIn(QImage::Format_Mono), "BMP"); }},
        Sample{"Bmp16", "bmp", [] { return test::bitmap(kSampleSize, {16}); }},
        Sample{"Bmp32Alpha", "bmp",
               [] {
                   return test::bitmap(kSampleSize, {32, false, true});
               }},
        Sample{"Bmp24TopDown", "bmp",
               [] {
                   return test::bitmap(kSampleSize, {24, true});
               }},
        Sample{"BmpRunLength", "bmp",
               [] {
                   return test::runLengthBitmap(kSampleSize, {{60, 9}, {0, 3, 5}, {20, 4}});
               }},
        Sample{"Png", "png", [] { return test::encoded(patternImage(61, 47), "PNG"); }},
        Sample{"PngAlpha", "png", [] { return test::encoded(argbPattern(61, 47), "PNG"); }},
        Sample{"PngPalette", "png", [] { return test::encoded(palettePattern(61, 47), "PNG"); }},
        Sample{"PngGrey16", "png", [] { return test::encoded(patternIn(QImage::Format_Grayscale16), "PNG"); }},
        Sample{"Jpeg", "jpeg", [] { return test::encoded(patternImage(61, 47), "JPG", 90); }},
        Sample{"JpegProgressive", "jpeg", [] { return test::encoded(patternImage(61, 47), "JPG", 90, true); }},
        Sample{"JpegGrey", "jpeg", [] { return test::encoded(patternIn(QImage::Format_Grayscale8), "JPG", 90); }},
        Sample{"Gif", "gif", [] { return test::gif(kSampleSize, QRect(QPoint(0, 0), kSampleSize)); }},
        Sample{"GifSmallFrame", "gif", [] { return test::gif(kSampleSize, QRect(5, 7, 30, 20)); }},
        Sample{"Tiff", "tiff", [] { return test::encoded(patternImage(61, 47), "TIFF"); }},
        Sample{"TiffPalette", "tiff", [] { return test::encoded(palettePattern(61, 47), "TIFF"); }},
        Sample{"TiffAlpha", "tiff", [] { return test::encoded(argbPattern(61, 47), "TIFF"); }},
        Sample{"WebP", "webp", [] { return test::encoded(patternImage(61, 47), "WEBP", 80); }},
        Sample{"WebPLosslessAlpha", "webp", [] { return test::encoded(argbPattern(61, 47), "WEBP", 100); }},
        Sample{"Ico", "ico", [] { return test::encoded(argbPattern(48, 48), "ICO"); }},
        Sample{"Pbm", "pbm", [] { return test::encoded(patternIn(QImage::Format_Mono), "PBM"); }},
        Sample{"Pgm", "pgm", [] { return test::encoded(patternIn(QImage::Format_Grayscale8), "PGM"); }},
        Sample{"Ppm", "ppm", [] { return test::encoded(patternImage(61, 47), "PPM"); }},
        Sample{"Xbm", "xbm", [] { return test::encoded(patternIn(QImage::Format_Mono), "XBM"); }},
        Sample{"Xpm", "xpm", [] { return test::encoded(palettePattern(61, 47), "XPM"); }},
        Sample{"Wbmp", "wbmp", [] { return test::encoded(patternIn(QImage::Format_Mono), "WBMP"); }},
        Sample{"Tga", "tga", [] { return test::tga(kSampleSize); }},
        Sample{"Icns", "icns", [] { return test::icns(test::encoded(patternImage(32, 32), "PNG")); }, false},
        Sample{"Mng", "mng", [] { return test::mng(kSampleSize); }, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Loader, QtsJpegReaderSetsEveryPixelOfACutOffFile)
{
    // Why a JPEG decodes into a block that nobody fills first: whatever the block held, a cut-off or damaged
    // file gives the same pixels (libjpeg makes up the missing data), so a fill would only cost time.
    const QImage picture = patternImage(97, 83);
    const QByteArray files[] = {test::encoded(picture, "JPG", 90), test::encoded(picture, "JPG", 90, true),
                                test::encoded(picture.convertToFormat(QImage::Format_Grayscale8), "JPG", 90)};
    const QuietReaders quiet;
    for (const QByteArray& whole : files) {
        for (int i = 1; i < 60; ++i) {
            const qsizetype at = whole.size() * i / 60;
            // Cut there, or every third time damaged there instead.
            QByteArray bytes = whole.left(at);
            if (i % 3 == 0) {
                bytes = whole;
                bytes[at] = char(bytes[at] ^ 0x77);
            }
            SCOPED_TRACE(::testing::Message() << "variant " << i << " of a " << whole.size() << "-byte file");
            std::optional<QImage> results[2];
            for (const int fill : {0x00, 0xff}) {
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, "jpeg");
                QImage image(reader.size(), reader.imageFormat());
                if (image.isNull())
                    break; // the header did not survive the cut
                image.fill(fill == 0 ? 0u : 0xffffffffu);
                const uchar* block = image.constBits();
                if (reader.read(&image)) {
                    ASSERT_EQ(image.constBits(), block) << "the reader left the block it was given";
                    results[fill == 0 ? 0 : 1] = image;
                }
            }
            ASSERT_EQ(results[0].has_value(), results[1].has_value());
            if (results[0]) {
                EXPECT_TRUE(*results[0] == *results[1]);
            }
        }
    }
}

// ---- Transparency

// A picture 96 wide and 70 high (more rows than the loader converts at a time), opaque on the left and fully
// transparent on the right, where a loud pattern stays under alpha 0 as an editor that erased it leaves it.
constexpr int kErasedFrom = 48;

QImage erasedHalf(QImage::Format format)
{
    QImage image(96, 70, format);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = rgb32FromColor(patternColor(x, y));
            image.setPixelColor(x, y, QColor::fromRgba(x < kErasedFrom ? colour : colour & 0x00ffffffu));
        }
    }
    return image;
}

// The same picture as it shows: the erased half white.
QImage erasedHalfShown()
{
    QImage image = erasedHalf(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = kErasedFrom; x < image.width(); ++x)
            image.setPixel(x, y, 0xffffffffu);
    return image;
}

TEST_F(Loader, WhatFullTransparencyHidesShowsAsWhite)
{
    // 8 and 16 bits a channel, straight; and turned every way, through the squares a quarter turn copies.
    test::writeImage(erasedHalf(QImage::Format_ARGB32), path("erased.png"), "PNG");
    const QImage shown = erasedHalfShown();
    EXPECT_EQ(LoadPicture(path("erased.png")).image(), shown);

    using T = QImageIOHandler::Transformation;
    for (const QImageIOHandler::Transformations turn :
         {T::TransformationNone, T::TransformationMirror, T::TransformationFlip, T::TransformationRotate180,
          T::TransformationRotate90, T::TransformationMirrorAndRotate90, T::TransformationFlipAndRotate90,
          T::TransformationRotate270}) {
        SCOPED_TRACE(::testing::Message() << "turn " << int(turn));
        QImageWriter writer(path("erased.tif"), "TIFF");
        writer.setTransformation(turn);
        ASSERT_TRUE(writer.write(erasedHalf(QImage::Format_RGBA64)));
        QImage expected = shown.mirrored(turn.testFlag(T::TransformationMirror), turn.testFlag(T::TransformationFlip));
        if (turn.testFlag(T::TransformationRotate90))
            expected = expected.transformed(QTransform().rotate(90));
        EXPECT_EQ(LoadPicture(path("erased.tif")).image(), expected);
    }
}

TEST_F(Loader, AHalfTransparentColourShowsMixedWithWhite)
{
    // Over white each channel c of alpha a shows as c × a + 255 × (1 − a), rounded to the nearest:
    const struct {
        QRgb file;
        QRgb shown;
    } cases[] = {
        // pure blue at alpha 128: red and green 255 × 127/255 = 127, blue 255 × 128/255 + 127 = 255;
        {qRgba(0, 0, 255, 128), 0xff7f7fffu},
        // 229 × 152/255 + 103 = 239.502 gives 240 (Qt's premultiplication alone rounds it down, to 239),
        // 212 gives 229.37 and 196 gives 219.83;
        {qRgba(229, 212, 196, 152), 0xfff0e5dcu},
        // and opaque and fully transparent colours at the ends.
        {qRgba(12, 34, 56, 255), 0xff0c2238u},
        {qRgba(12, 34, 56, 0), 0xffffffffu},
    };
    QImage picture(int(std::size(cases)), 1, QImage::Format_ARGB32);
    for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, 0, cases[x].file);
    test::writeImage(picture, path("mixed.png"), "PNG");
    const QImage loaded = LoadPicture(path("mixed.png")).image();
    ASSERT_EQ(loaded.size(), picture.size());
    for (int x = 0; x < picture.width(); ++x)
        EXPECT_EQ(wordAt(loaded, x, 0), cases[x].shown) << std::hex << cases[x].file;
}

TEST_F(Loader, OpaquePicturesComeThroughUnchanged)
{
    // With no alpha the pixels are the reader's, converted as Qt converts them; with alpha that is opaque
    // everywhere, the same.
    QImage opaqueArgb = patternImage(70, 90).convertToFormat(QImage::Format_ARGB32);
    QImage indexed = palettePattern(70, 90);
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"a JPEG", test::encoded(patternImage(70, 90), "JPG", 90)},
        {"a 24-bit BMP", test::encoded(patternImage(70, 90), "BMP")},
        {"an RGB PNG", test::encoded(patternImage(70, 90), "PNG")},
        {"a palette PNG", test::encoded(indexed, "PNG")},
        {"a grey PNG", test::encoded(patternIn(QImage::Format_Grayscale8), "PNG")},
        {"a 16-bit RGB PNG", test::encoded(patternImage(70, 90).convertToFormat(QImage::Format_RGBX64), "PNG")},
        {"an RGBA PNG, opaque", test::encoded(opaqueArgb, "PNG")},
        {"an RGBA TIFF, opaque", test::encoded(opaqueArgb, "TIFF")},
        {"a 16-bit RGBA PNG, opaque", test::encoded(opaqueArgb.convertToFormat(QImage::Format_RGBA64), "PNG")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("opaque"), c.file);
        const QImage reference = QImage(path("opaque")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(LoadPicture(path("opaque")).image(), reference);
    }
}

// One pixel of the small pictures below: what the file holds there and what shows, worked out by hand.
struct Shown {
    QPoint at;
    QRgb file;
    QRgb shown;
};

// Straight alpha, 8 bits: opaque, hidden under alpha 0, blue at 128, and two mixes. Qt's own premultiplication
// rounds these as the formula does, so they hold for the readers that premultiply too.
const Shown kTranslucent[] = {
    {{0, 0}, 0xffff0000u, 0xffff0000u},
    {{1, 0}, 0x00ff00ffu, 0xffffffffu},
    {{2, 0}, 0x800000ffu, 0xff7f7fffu},            // 255 × 127/255 = 127
    {{3, 0}, qRgba(201, 60, 10, 77), 0xffefc4b5u}, // 238.69, 196.12, 181.02
    {{0, 1}, 0xff00ff00u, 0xff00ff00u},
    {{1, 1}, 0x0000ff00u, 0xffffffffu},
    {{2, 1}, 0xff000000u, 0xff000000u},
    {{3, 1}, qRgba(30, 240, 120, 200), 0xff4ff395u}, // 78.53, 243.24, 149.12
};

// Premultiplied words, as a TIFF with associated alpha holds them: each channel shows as c + 255 − a. The
// colour under alpha 0 is one no valid file holds, and still must not show.
const Shown kPremultiplied[] = {
    {{0, 0}, 0xffff0000u, 0xffff0000u}, {{1, 0}, 0x00ff00ffu, 0xffffffffu}, {{2, 0}, 0x80000080u, 0xff7f7fffu},
    {{3, 0}, 0x4d3d1203u, 0xffefc4b5u}, {{0, 1}, 0xff00ff00u, 0xff00ff00u}, {{1, 1}, 0x0000ff00u, 0xffffffffu},
    {{2, 1}, 0xff000000u, 0xff000000u}, {{3, 1}, 0xc818bc5eu, 0xff4ff395u},
};

// Grey and alpha: 200 opaque, 60 hidden, 0 at 128, 201 at 77 (238.69), 30 opaque, 250 hidden, 0 opaque,
// 30 at 200 (78.53).
const Shown kGreyTranslucent[] = {
    {{0, 0}, qRgba(200, 200, 200, 255), 0xffc8c8c8u}, {{1, 0}, qRgba(60, 60, 60, 0), 0xffffffffu},
    {{2, 0}, qRgba(0, 0, 0, 128), 0xff7f7f7fu},       {{3, 0}, qRgba(201, 201, 201, 77), 0xffefefefu},
    {{0, 1}, qRgba(30, 30, 30, 255), 0xff1e1e1eu},    {{1, 1}, qRgba(250, 250, 250, 0), 0xffffffffu},
    {{2, 1}, qRgba(0, 0, 0, 255), 0xff000000u},       {{3, 1}, qRgba(30, 30, 30, 200), 0xff4f4f4fu},
};

// Only opaque and fully transparent pixels, one colour hidden, for the formats that know nothing between.
const Shown kCutOut[] = {
    {{0, 0}, 0xffff0000u, 0xffff0000u}, {{1, 0}, 0x00ff00ffu, 0xffffffffu}, {{2, 0}, 0xff0000ffu, 0xff0000ffu},
    {{3, 0}, 0xffc93c0au, 0xffc93c0au}, {{0, 1}, 0xff00ff00u, 0xff00ff00u}, {{1, 1}, 0x00ff00ffu, 0xffffffffu},
    {{2, 1}, 0xff000000u, 0xff000000u}, {{3, 1}, 0xff1ef078u, 0xff1ef078u},
};

// Two colours, the first hidden.
const Shown kTwoColours[] = {
    {{0, 0}, 0x00ff00ffu, 0xffffffffu}, {{1, 0}, 0xff0000ffu, 0xff0000ffu}, {{2, 0}, 0x00ff00ffu, 0xffffffffu},
    {{3, 0}, 0xff0000ffu, 0xff0000ffu}, {{0, 1}, 0xff0000ffu, 0xff0000ffu}, {{1, 1}, 0x00ff00ffu, 0xffffffffu},
    {{2, 1}, 0xff0000ffu, 0xff0000ffu}, {{3, 1}, 0x00ff00ffu, 0xffffffffu},
};

// 16 bits a channel, straight: blue at 32768 (255 × 32767/65535 = 127.498), and two mixes that 8-bit
// channels would round one level off: (194, 679, 1455) at 39612 gives 101.41, 102.44, 104.49 where 8 bits
// would give 102, 103 and 105; (1358, 2328, 2425) at 17185 gives 190.37, 190.63, 190.66.
struct ShownDeep {
    QPoint at;
    QRgba64 file;
    QRgb shown;
};

const ShownDeep kSixteenBits[] = {
    {{0, 0}, QRgba64::fromRgba64(65535, 0, 0, 65535), 0xffff0000u},
    {{1, 0}, QRgba64::fromRgba64(65535, 0, 65535, 0), 0xffffffffu},
    {{2, 0}, QRgba64::fromRgba64(0, 0, 65535, 32768), 0xff7f7fffu},
    {{3, 0}, QRgba64::fromRgba64(194, 679, 1455, 39612), 0xff656668u},
    {{0, 1}, QRgba64::fromRgba64(0, 65535, 0, 65535), 0xff00ff00u},
    {{1, 1}, QRgba64::fromRgba64(0, 65535, 0, 0), 0xffffffffu},
    {{2, 1}, QRgba64::fromRgba64(0, 0, 0, 65535), 0xff000000u},
    {{3, 1}, QRgba64::fromRgba64(1358, 2328, 2425, 17185), 0xffbebfbfu},
};

const QSize kTinySize(4, 2);

QImage pictureOf(std::span<const Shown> pixels, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(kTinySize, format);
    for (const Shown& p : pixels)
        reinterpret_cast<QRgb*>(image.scanLine(p.at.y()))[p.at.x()] = p.file; // as they are, premultiplied or not
    return image;
}

QImage pictureOf(std::span<const ShownDeep> pixels)
{
    QImage image(kTinySize, QImage::Format_RGBA64);
    for (const ShownDeep& p : pixels)
        reinterpret_cast<QRgba64*>(image.scanLine(p.at.y()))[p.at.x()] = p.file;
    return image;
}

// The same pixels in a palette of their own colours, in their order.
QImage indexedOf(std::span<const Shown> pixels, QImage::Format format = QImage::Format_Indexed8)
{
    QList<QRgb> table;
    for (const Shown& p : pixels)
        if (!table.contains(p.file))
            table.append(p.file);
    QImage image(kTinySize, format);
    image.setColorTable(table);
    for (const Shown& p : pixels)
        image.setPixel(p.at, uint(table.indexOf(p.file)));
    return image;
}

QByteArray greyAndAlphaPng(std::span<const Shown> pixels)
{
    QByteArray samples(kTinySize.width() * kTinySize.height() * 2, '\0');
    for (const Shown& p : pixels) {
        const qsizetype at = 2 * (p.at.y() * kTinySize.width() + p.at.x());
        samples[at] = char(qRed(p.file));
        samples[at + 1] = char(qAlpha(p.file));
    }
    return test::png(kTinySize, 4, samples);
}

// RGB samples with a tRNS chunk naming the hidden colour, magenta.
QByteArray colourKeyPng(std::span<const Shown> pixels)
{
    QByteArray samples(kTinySize.width() * kTinySize.height() * 3, '\0');
    for (const Shown& p : pixels) {
        const qsizetype at = 3 * (p.at.y() * kTinySize.width() + p.at.x());
        samples[at] = char(qRed(p.file));
        samples[at + 1] = char(qGreen(p.file));
        samples[at + 2] = char(qBlue(p.file));
    }
    return test::png(kTinySize, 2, samples, test::pngChunk("tRNS", QByteArray("\0\xff\0\0\0\xff", 6)));
}

struct AlphaCase {
    const char* name;
    const char* reader;
    std::function<QByteArray()> make;
    std::vector<std::pair<QPoint, QRgb>> shown;
};

void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.name; }

template <typename Pixels>
std::vector<std::pair<QPoint, QRgb>> shownOf(const Pixels& pixels)
{
    std::vector<std::pair<QPoint, QRgb>> shown;
    for (const auto& p : pixels)
        shown.emplace_back(p.at, p.shown);
    return shown;
}

class FileWithAlpha : public Loader, public ::testing::WithParamInterface<AlphaCase> { };

TEST_P(FileWithAlpha, OpensAsItShowsOverWhite)
{
    const AlphaCase& c = GetParam();
    if (!readerInstalled(c.reader))
        GTEST_SKIP() << "no " << c.reader << " reader is installed";
    const QByteArray bytes = c.make();
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        ASSERT_EQ(reader.format(), QByteArray(c.reader));
    }
    writeBytes(path("picture"), bytes);
    const QImage loaded = LoadPicture(path("picture")).image();
    ASSERT_EQ(loaded.size(), kTinySize);
    ASSERT_EQ(loaded.format(), QImage::Format_RGB32);
    for (const auto& [at, shown] : c.shown) {
        const std::uint32_t word = wordAt(loaded, at.x(), at.y());
        EXPECT_EQ(word, shown) << "at " << at.x() << "," << at.y() << std::hex << ": 0x" << word << " for 0x" << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryReaderThatGivesAlpha, FileWithAlpha,
    ::testing::Values(
        AlphaCase{"PngRgba", "png", [] { return test::encoded(pictureOf(kTranslucent), "PNG"); },
                  shownOf(kTranslucent)},
        AlphaCase{"PngRgba16", "png", [] { return test::encoded(pictureOf(kSixteenBits), "PNG"); },
                  shownOf(kSixteenBits)},
        AlphaCase{"PngGreyAndAlpha", "png", [] { return greyAndAlphaPng(kGreyTranslucent); },
                  shownOf(kGreyTranslucent)},
        AlphaCase{"PngPaletteWithTrns", "png", [] { return test::encoded(indexedOf(kTranslucent), "PNG"); },
                  shownOf(kTranslucent)},
        AlphaCase{"PngOneBitPaletteWithTrns", "png",
                  [] { return test::encoded(indexedOf(kTwoColours, QImage::Format_Mono), "PNG"); },
                  shownOf(kTwoColours)},
        AlphaCase{"PngRgbWithAColourKey", "png", [] { return colourKeyPng(kCutOut); }, shownOf(kCutOut)},
        AlphaCase{"GifWithATransparentColour", "gif", [] { return test::gif(indexedOf(kCutOut), 1); },
                  shownOf(kCutOut)},
        AlphaCase{"WebPLossless", "webp", [] { return test::encoded(pictureOf(kTranslucent), "WEBP", 100); },
                  shownOf(kTranslucent)},
        AlphaCase{"TiffAssociatedAlpha", "tiff",
                  [] { return test::encoded(pictureOf(kPremultiplied, QImage::Format_ARGB32_Premultiplied), "TIFF"); },
                  shownOf(kPremultiplied)},
        AlphaCase{"TiffRgba16", "tiff", [] { return test::encoded(pictureOf(kSixteenBits), "TIFF"); },
                  shownOf(kSixteenBits)},
        AlphaCase{"Ico", "ico", [] { return test::encoded(pictureOf(kTranslucent), "ICO"); }, shownOf(kTranslucent)},
        AlphaCase{"Tga32", "tga", [] { return test::tgaWithAlpha(pictureOf(kTranslucent)); }, shownOf(kTranslucent)},
        AlphaCase{"BmpVersion4", "bmp", [] { return test::bitmapWithAlpha(pictureOf(kTranslucent), 108); },
                  shownOf(kTranslucent)},
        AlphaCase{"BmpVersion5", "bmp", [] { return test::bitmapWithAlpha(pictureOf(kTranslucent), 124); },
                  shownOf(kTranslucent)},
        AlphaCase{"XpmWithNone", "xpm", [] { return test::encoded(pictureOf(kCutOut), "XPM"); }, shownOf(kCutOut)}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Decompression bombs

struct BombCase {
    const char* name;
    std::function<QByteArray()> make;
    const char* reason;           // nothing: any refusal that is neither a size refusal nor a lack of memory
    const char* reader = nullptr; // the reader the file is made for, when not every build has one
};

void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

class Bomb : public Loader, public ::testing::WithParamInterface<BombCase> { };

TEST_P(Bomb, IsRefusedBeforeItsPixelsAreAllocated)
{
    if (GetParam().reader && !readerInstalled(GetParam().reader))
        GTEST_SKIP() << "no " << GetParam().reader << " reader is installed";
    writeBytes(path("bomb"), GetParam().make());
    const std::string reason = refusal(path("bomb"));
    if (GetParam().reason) {
        EXPECT_EQ(reason, GetParam().reason);
    } else {
        EXPECT_NE(reason, "opened");
        EXPECT_EQ(reason.find("out of memory"), std::string::npos) << reason;
        EXPECT_NE(reason, "the picture is too large");
    }
}

constexpr const char* kUnknownSize = "the picture's size cannot be told before decoding";
constexpr const char* kTooLarge = "the picture is too large";

INSTANTIATE_TEST_SUITE_P(
    Hostile, Bomb,
    ::testing::Values(
        // 120 bytes that Qt's MNG reader would decode to a gigabyte before anyone could look at the size.
        BombCase{"MngOfSixteenThousandSquared",
                 [] {
                     return test::mng({16000, 16000});
                 },
                 kUnknownSize, "mng"},
        BombCase{"MngOfAnySize",
                 [] {
                     return test::mng({16, 16});
                 },
                 kUnknownSize, "mng"},
        BombCase{"AppleIcon", [] { return test::icns(test::encoded(patternImage(16, 16), "PNG")); }, kUnknownSize},
        // Qt's GIF reader claims the first frame's size and allocates the logical screen.
        BombCase{"GifScreenBehindATinyFrame",
                 [] {
                     return test::gif({16385, 16385}, {0, 0, 1, 1});
                 },
                 kTooLarge},
        BombCase{"GifScreenOfZeroHeight",
                 [] {
                     return test::gif({16385, 0}, {0, 0, 1, 16385});
                 },
                 kTooLarge},
        // Qt's BMP reader gives a top-down bitmap a negative height.
        BombCase{"TopDownBitmapWithTooLongASide",
                 [] {
                     return test::topDownBitmapHeader({(1 << 24) + 1, 1});
                 },
                 kTooLarge},
        // Qt's ICO reader decodes the PNG inside at the PNG's own size, whatever the icon claims.
        BombCase{"PngInAnIconThatClaimsSixteenPixels",
                 [] {
                     QImage black(1024, 1024, QImage::Format_RGB32);
                     black.fill(Qt::black);
                     return test::iconHoldingPng({16, 16}, test::encoded(black, "PNG"));
                 },
                 nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Loader, OpensAGifWhoseFirstFrameIsSmallerThanItsScreen)
{
    // A screen of 1.4 MB at four bytes a pixel, far more than the frame's size would allow the reader.
    writeBytes(path("small-frame.gif"), test::gif({700, 500}, {10, 20, 30, 10}));
    const QImage loaded = LoadPicture(path("small-frame.gif")).image();
    ASSERT_EQ(loaded.size(), QSize(700, 500));
    EXPECT_EQ(wordAt(loaded, 10, 20), test::paletteWord(1));
    EXPECT_EQ(wordAt(loaded, 12, 21), test::paletteWord(1 + (2 * 3 + 1 * 5) % 255));
    // Outside the frame Qt's reader paints one colour of its own.
    const std::uint32_t outside = wordAt(loaded, 0, 0);
    for (const QPoint at : {QPoint(699, 499), QPoint(40, 20), QPoint(10, 30), QPoint(350, 0)})
        EXPECT_EQ(wordAt(loaded, at.x(), at.y()), outside) << at.x() << "," << at.y();
}

TEST_F(Loader, LeavesQtsAllocationLimitAsItFoundIt)
{
    const int before = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(77);
    test::writeImage(patternImage(20, 10), path("small.png"), "PNG");
    (void)LoadPicture(path("small.png"));
    writeBytes(path("bomb.gif"), test::gif({16385, 16385}, {0, 0, 1, 1}));
    EXPECT_THROW((void)LoadPicture(path("bomb.gif")), CommandError);
    EXPECT_EQ(QImageReader::allocationLimit(), 77);
    QImageReader::setAllocationLimit(before);
}

TEST_F(Loader, RefusesClaimsPastTheCeilingAndNoneBelowIt)
{
    // Headers with no pixel data: a size the loader accepts fails only in the reader, for the missing data.
    // TIFF can claim the long sides that PNG's library refuses on its own.
    const QByteArray noData
        = test::pngChunk("IDAT", qCompress(QByteArray(8, '\0')).mid(4)) + test::pngChunk("IEND", {});
    const struct {
        const char* name;
        QByteArray file;
        bool refusedForSize;
    } cases[] = {
        {"2^28 pixels, room for a 200-megapixel photo", test::pngClaiming({16384, 16384}, noData), false},
        {"one row more", test::pngClaiming({16384, 16385}, noData), true},
        {"108 megapixels", test::pngClaiming({12000, 9000}, noData), false},
        {"the longest side there is", test::tiffClaiming({1 << 24, 16}), false},
        {"the tallest side there is", test::tiffClaiming({16, 1 << 24}), false},
        {"a side one longer", test::tiffClaiming({(1 << 24) + 1, 1}), true},
        {"a side one taller", test::tiffClaiming({1, (1 << 24) + 1}), true},
    };
    const QuietReaders quiet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("claim"), c.file);
        const std::string reason = refusal(path("claim"));
        EXPECT_NE(reason, "opened");
        EXPECT_NE(reason, kUnknownSize);
        EXPECT_EQ(reason == kTooLarge, c.refusedForSize) << reason;
    }
}

// ---- Memory that cannot be had

class OutOfMemory : public Loader {
protected:
    void TearDown() override { tessly::testing::failNextImageAllocations(0); }
};

TEST_F(OutOfMemory, EveryWayAPictureGetsItsMemorySaysSo)
{
    QByteArray cutPng = test::encoded(patternImage(61, 47), "PNG");
    cutPng.truncate(cutPng.size() / 2);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a JPEG, decoded into a block of our own", test::encoded(patternImage(61, 47), "JPG")},
        {"a PNG with alpha, converted into one", test::encoded(argbPattern(61, 47), "PNG")},
        {"a palette bitmap, read into a filled image first", test::bitmap(kSampleSize, {8})},
        {"a turned JPEG",
         test::withSegments(test::encoded(quadrants(), "JPG"), {test::exifSegment(6, test::ByteOrder::Intel)})},
        {"a cut-off PNG whose reader fails", cutPng},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("picture"), c.bytes);
        tessly::testing::failNextImageAllocations(1);
        EXPECT_THROW((void)LoadPicture(path("picture")), OutOfMemoryError);
        tessly::testing::failNextImageAllocations(0);
    }
    // With the memory there, the damaged file is an ordinary refusal and the others open.
    writeBytes(path("picture"), cutPng);
    EXPECT_EQ(refusal(path("picture")).find("out of memory"), std::string::npos);
    writeBytes(path("picture"), cases[0].bytes);
    EXPECT_EQ(LoadPicture(path("picture")).image().size(), QSize(61, 47));
}

} // namespace
} // namespace tessly
