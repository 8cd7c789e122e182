// SPDX-License-Identifier: MIT
#include "processing/JpegOrientation.h"
#include "support/PictureFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>

namespace tessly {
namespace {

using test::ByteOrder;
using test::exifSegment;
using test::jpegSegment;
using test::kOrientationTag;
using test::kTiffLong;
using test::kTiffShort;
using test::TiffEntry;
using T = QImageIOHandler::Transformation;

// Wraps the bytes in a fresh QBuffer, so the reader starts at position 0 with nothing left over
// from another case. setData comes before open because QBuffer ignores it once the buffer is open.
QImageIOHandler::Transformations orientationOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return jpegOrientation(buffer);
}

// A start of image and a quantisation table, then `segments`, then the start of a scan.
QByteArray stream(const std::vector<QByteArray>& segments)
{
    QByteArray out("\xff\xd8", 2);
    // The explicit 14 keeps the zero bytes; without a length, QByteArray would stop at the first
    // one, right after JFIF.
    out += jpegSegment(0xe0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    for (const QByteArray& segment : segments)
        out += segment;
    out += jpegSegment(0xda, QByteArray("\1\1\0\0\x3f\0", 6));
    // The scan data holds no 0xff byte, so nothing in it can be taken for a marker.
    return out + QByteArray(32, '\x55');
}

// The default directory offset of 8 is the length of the TIFF header, which puts the directory
// straight after it. Offsets count from the start of that header, not of the segment.
QByteArray exifWith(ByteOrder order, const std::vector<TiffEntry>& entries, std::uint32_t directory = 8)
{
    return jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + test::tiffStructure(order, entries, directory));
}

// Values run from 1 while the array runs from 0, so value 6 is checked against expected[5], a
// quarter turn clockwise. Two byte orders and eight values make 16 streams.
TEST(JpegOrientation, GivesEachOfTheEightOrientationsInBothByteOrders)
{
    // What each value means to a viewer, in Qt's terms (mirror, then flip, then a quarter turn clockwise).
    const QImageIOHandler::Transformations expected[] = {
        T::TransformationNone,
        T::TransformationMirror,
        T::TransformationRotate180,
        T::TransformationFlip,
        T::TransformationFlipAndRotate90,
        T::TransformationRotate90,
        T::TransformationMirrorAndRotate90,
        T::TransformationRotate270,
    };
    for (const ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola}) {
        for (int value = 1; value <= 8; ++value) {
            SCOPED_TRACE(testing::Message() << (order == ByteOrder::Intel ? "II " : "MM ") << value);
            EXPECT_EQ(orientationOf(stream({exifSegment(value, order)})), expected[value - 1]);
        }
    }
}

TEST(JpegOrientation, FindsTheExifSegmentWhereverItStandsBeforeTheScan)
{
    // Orientation 6 gives a turn, so a segment that is overlooked shows as TransformationNone.
    const QByteArray exif = exifSegment(6, ByteOrder::Intel);
    const QByteArray icc = jpegSegment(0xe2, QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(300, '\x11'));
    const QByteArray tables = jpegSegment(0xdb, QByteArray(65, '\x01'));
    // Only the sixth byte differs from a real Exif header, so comparing just the first five would
    // accept this segment and miss the real one behind it.
    const QByteArray otherExifLike = jpegSegment(0xe1, QByteArray("Exif\0\xff", 6) + QByteArray(12, 'M'));
    const struct {
        const char* name;
        std::vector<QByteArray> segments;
    } cases[] = {
        {"first", {exif, test::xmpSegment()}},
        {"after XMP", {test::xmpSegment(), exif}},
        {"after XMP and a colour profile", {test::xmpSegment(), icc, exif}},
        {"after the quantisation tables", {tables, exif}},
        {"after an APP1 that only starts like Exif", {otherExifLike, exif}},
        {"after fill bytes", {QByteArray("\xff\xff", 2) + exif.mid(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orientationOf(stream(c.segments)), T::TransformationRotate90);
    }
}

// The two segments disagree, 3 for a half turn and 6 for a quarter turn, so the result tells which
// one was used.
TEST(JpegOrientation, TakesTheFirstExifSegment)
{
    EXPECT_EQ(orientationOf(stream({exifSegment(3, ByteOrder::Motorola), exifSegment(6, ByteOrder::Motorola)})),
              T::TransformationRotate180);
}

// In Motorola order the long 8 is stored as 00 00 00 08. Reading its first two bytes as a short
// would give 0 and lose the turn.
TEST(JpegOrientation, TakesALongValueAsSomeWritersStoreIt)
{
    EXPECT_EQ(orientationOf(stream({exifWith(ByteOrder::Motorola, {{kOrientationTag, kTiffLong, 1, 8}})})),
              T::TransformationRotate270);
}

TEST(JpegOrientation, GivesNoTurnForWhatItCannotTrust)
{
    // The base segment asks for a quarter turn, so a damaged copy that is still accepted shows up
    // as a result other than none.
    const QByteArray valid = exifSegment(6, ByteOrder::Intel);
    // Replaces as many bytes as it is given in a copy, so all other offsets stay as they were.
    // Patching 2b 00 at 12, for instance, turns the TIFF magic number from 42 into 43.
    const auto patched
        = [&](qsizetype at, const QByteArray& bytes) { return QByteArray(valid).replace(at, bytes.size(), bytes); };
    // The segment's payload starts 4 bytes in, the TIFF header 10 bytes in, the directory 18 bytes in.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"no Exif segment", stream({test::xmpSegment()})},
        {"orientation 0", stream({exifSegment(0, ByteOrder::Intel)})},
        {"orientation 9", stream({exifSegment(9, ByteOrder::Motorola)})},
        {"an ASCII entry", stream({exifWith(ByteOrder::Intel, {{kOrientationTag, 2, 1, 6}})})},
        {"two values", stream({exifWith(ByteOrder::Intel, {{kOrientationTag, kTiffShort, 2, 6}})})},
        {"no orientation entry", stream({exifWith(ByteOrder::Intel, {{0x0100, kTiffLong, 1, 6}})})},
        {"unknown byte order", stream({patched(10, "IM")})},
        {"wrong magic number", stream({patched(12, QByteArray("\x2b\0", 2))})},
        {"directory past the end", stream({patched(14, QByteArray("\xf0\0\0\0", 4))})},
        {"more entries than the segment holds",
         stream({exifWith(ByteOrder::Intel, {{0x0100, kTiffLong, 1, 6}}).replace(18, 2, QByteArray("\0\x40", 2))})},
        {"segment cut inside the directory", QByteArray("\xff\xd8", 2) + valid.left(30)},
        {"Exif only after the scan", stream({}) + valid},
        {"no start of image", valid + stream({valid})},
        {"a segment length below two", QByteArray("\xff\xd8\xff\xe1\0\1", 6) + valid},
        {"nothing", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orientationOf(c.bytes), T::TransformationNone);
    }
}

// The megabyte after the scan is there to be left alone: the final position must be exactly the
// end of the Exif segment. The QBuffer works directly on bytes, which therefore has to outlive it.
TEST(JpegOrientation, ReadsNoFurtherThanTheExifSegment)
{
    const QByteArray exif = exifSegment(8, ByteOrder::Intel);
    QByteArray bytes = stream({test::xmpSegment(), exif}) + QByteArray(1 << 20, '\x33');
    const qsizetype exifEnd = bytes.indexOf(exif) + exif.size();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(jpegOrientation(buffer), T::TransformationRotate270);
    EXPECT_EQ(buffer.pos(), exifEnd);
}

} // namespace
} // namespace tessly
