#include "processing/CommandError.h"
#include "processing/PictureLoader.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

namespace tessly {
namespace {

using test::patternColor;
using test::patternImage;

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

// An APP1 Exif segment holding one IFD entry: Orientation (0x0112), SHORT, the given value.
QByteArray exifOrientationSegment(int orientation)
{
    const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,                                     // header, IFD at 8
                         0, 1,                                                            // one entry
                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0,        // Orientation
                         0, 0, 0, 0};                                                     // no next IFD
    QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff);
    const int length = int(payload.size()) + 2;
    return QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
}

// Puts `segment` right after SOI and the JFIF APP0 segment that Qt writes.
QByteArray withSegment(QByteArray jpeg, const QByteArray& segment)
{
    int at = 2;
    if (uchar(jpeg[2]) == 0xff && uchar(jpeg[3]) == 0xe0)
        at = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    return jpeg.insert(at, segment);
}

TEST_F(Loader, ReadsEveryFormatByItsContent)
{
    const QImage picture = patternImage(37, 21);
    const struct {
        const char* format;
        const char* name;
        bool lossless;
    } cases[] = {
        {"PNG", "a.png", true},  {"BMP", "a.bmp", true},  {"TIFF", "a.tif", true},
        {"WEBP", "a.webp", false}, {"JPG", "a.jpg", false},
        {"PNG", "png-named.jpg", true}, // the dialog's "*.jpg" entry may well pick one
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
                EXPECT_EQ(loaded.image().pixel(at) & 0xffffffu, rgb32FromColor(patternColor(at.x(), at.y())) & 0xffffffu);
        }
    }
}

TEST_F(Loader, ReadsAGif)
{
    // One red pixel: header, a two-entry colour table, one image of LZW codes clear, 0, end.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0,
                                 ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    writeBytes(path("red.gif"), QByteArray(reinterpret_cast<const char*>(gif), sizeof gif));
    const StdPicture loaded = LoadPicture(path("red.gif"));
    ASSERT_EQ(loaded.image().size(), QSize(1, 1));
    EXPECT_EQ(loaded.image().pixel(0, 0), 0xffff0000u);
}

TEST_F(Loader, TurnsAPhotoUprightByItsExifOrientation)
{
    // Red on the left half, blue on the right, in whole 8-pixel blocks so JPEG keeps them apart.
    QImage sideways(32, 16, QImage::Format_RGB32);
    sideways.fill(Qt::blue);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            sideways.setPixel(x, y, 0xffff0000u);
    const QByteArray jpeg = encode(sideways, "JPG", 100);
    const struct {
        int orientation;
        QSize size;
        QPoint redAt;
        QPoint blueAt;
    } cases[] = {
        {1, {32, 16}, {4, 8}, {28, 8}},  // as stored
        {3, {32, 16}, {28, 8}, {4, 8}},  // upside down
        {6, {16, 32}, {8, 4}, {8, 28}},  // turned a quarter clockwise: the left edge goes to the top
        {8, {16, 32}, {8, 28}, {8, 4}},  // a quarter anticlockwise
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        const QString file = path("photo.jpg");
        writeBytes(file, withSegment(jpeg, exifOrientationSegment(c.orientation)));
        const QImage loaded = LoadPicture(file).image();
        ASSERT_EQ(loaded.size(), c.size);
        const QColor red = loaded.pixelColor(c.redAt);
        const QColor blue = loaded.pixelColor(c.blueAt);
        EXPECT_GT(red.red(), 200);
        EXPECT_LT(red.blue(), 60);
        EXPECT_GT(blue.blue(), 200);
        EXPECT_LT(blue.red(), 60);
    }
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

} // namespace
} // namespace tessly
