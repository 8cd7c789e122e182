// SPDX-License-Identifier: MIT
#include "processing/JpegOrientation.h"

#include "processing/ByteReader.h"

#include <QByteArray>
#include <QIODevice>

#include <array>
#include <optional>

namespace tessly {

namespace {

using Transformations = QImageIOHandler::Transformations;

enum Marker : uchar {
    kMarkerPrefix = 0xff,
    kStartOfImage = 0xd8,
    kEndOfImage = 0xd9,
    kStartOfScan = 0xda,
    kApp1 = 0xe1
};

constexpr quint16 kTiffMagic = 42;
constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kShort = 3;
constexpr quint16 kLong = 4;
// An entry is a tag (2 bytes), a type (2), a count (4) and a value (4); the offsets 2, 4 and 8
// used in orientationInTiff() follow from this.
constexpr qint64 kEntryBytes = 12;

// What each Exif orientation, 1 to 8, asks of a viewer; any other value asks nothing.
Transformations fromExifOrientation(quint32 orientation)
{
    // Indexed by the orientation itself, so slot 0 only pads: 6 gives Rotate90, while 0 and 9 both
    // give TransformationNone.
    constexpr std::array<QImageIOHandler::Transformation, 9> kByOrientation{
        QImageIOHandler::TransformationNone,      QImageIOHandler::TransformationNone,
        QImageIOHandler::TransformationMirror,    QImageIOHandler::TransformationRotate180,
        QImageIOHandler::TransformationFlip,      QImageIOHandler::TransformationFlipAndRotate90,
        QImageIOHandler::TransformationRotate90,  QImageIOHandler::TransformationMirrorAndRotate90,
        QImageIOHandler::TransformationRotate270,
    };
    return orientation < kByOrientation.size() ? kByOrientation[orientation] : QImageIOHandler::TransformationNone;
}

// The orientation entry of the first directory: a single SHORT as the standard has it, or a single LONG,
// which some writers use.
Transformations orientationInTiff(QByteArrayView tiff)
{
    ByteReader::Order order = ByteReader::Order::LittleEndian;
    if (tiff.startsWith("MM"))
        order = ByteReader::Order::BigEndian;
    else if (!tiff.startsWith("II"))
        return QImageIOHandler::TransformationNone;
    const ByteReader bytes(tiff, order);
    // Offsets count from the byte order mark, which is why the caller cuts off the Exif header
    // first.
    const auto firstDirectory = bytes.number(4, 4);
    if (bytes.number(2, 2) != kTiffMagic || !firstDirectory)
        return QImageIOHandler::TransformationNone;
    // Held in 64 bits because the file chooses the offset: near 2^32, adding up to 65535 entries
    // of 12 bytes would wrap in 32.
    const qint64 directory = *firstDirectory;
    const auto entries = bytes.number(directory, 2);
    if (!entries)
        return QImageIOHandler::TransformationNone;
    for (qint64 i = 0; i < *entries; ++i) {
        // The entries follow the 2-byte count: with the directory at 8, entry 0 is at 10 and entry
        // 1 at 22.
        const qint64 entry = directory + 2 + i * kEntryBytes;
        const auto tag = bytes.number(entry, 2);
        if (!tag)
            return QImageIOHandler::TransformationNone;
        if (*tag != kOrientationTag)
            continue;
        const auto type = bytes.number(entry + 2, 2);
        if (bytes.number(entry + 4, 4) != 1u || (type != kShort && type != kLong))
            return QImageIOHandler::TransformationNone;
        // A single SHORT or LONG fits in the entry's own value field. A SHORT fills its first two
        // bytes, so reading four in big-endian order would turn 6 into 0x00060000.
        const auto value = bytes.number(entry + 8, *type == kShort ? 2 : 4);
        return value ? fromExifOrientation(*value) : QImageIOHandler::TransformationNone;
    }
    return QImageIOHandler::TransformationNone;
}

bool readByte(QIODevice& device, uchar& byte)
{
    char c = 0;
    if (!device.getChar(&c))
        return false;
    // Plain char may be signed; without the cast 0xff could arrive as -1 and match no marker.
    byte = uchar(c);
    return true;
}

} // namespace

// Reads forward only and leaves the device wherever the walk stopped, so a caller that decodes the
// same device afterwards must reposition it.
Transformations jpegOrientation(QIODevice& jpeg)
{
    uchar byte = 0;
    if (!readByte(jpeg, byte) || byte != kMarkerPrefix || !readByte(jpeg, byte) || byte != kStartOfImage)
        return QImageIOHandler::TransformationNone;
    // Segment by segment up to the first scan; every step reads at least two bytes, so the walk ends.
    for (;;) {
        if (!readByte(jpeg, byte) || byte != kMarkerPrefix)
            return QImageIOHandler::TransformationNone;
        do {
            if (!readByte(jpeg, byte))
                return QImageIOHandler::TransformationNone;
        } while (byte == kMarkerPrefix); // fill bytes
        const uchar marker = byte;
        // Coded data after a scan header has no segment lengths to follow, and 0xff 0x00 is a
        // stuffed data byte, not a marker.
        if (marker == kStartOfScan || marker == kEndOfImage || marker == kStartOfImage || marker == 0)
            return QImageIOHandler::TransformationNone;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // TEM and RSTn stand alone, without a length
        uchar high = 0;
        uchar low = 0;
        if (!readByte(jpeg, high) || !readByte(jpeg, low))
            return QImageIOHandler::TransformationNone;
        // Big-endian, and it counts its own two bytes: 0x0010 leaves a payload of 14. Below 2 the
        // payload would be negative.
        const qint64 length = qint64(high) << 8 | low;
        if (length < 2)
            return QImageIOHandler::TransformationNone;
        const qint64 payload = length - 2;
        if (marker == kApp1) {
            // The 16-bit length caps this read at 65533 bytes.
            const QByteArray bytes = jpeg.read(payload);
            if (bytes.size() != payload)
                return QImageIOHandler::TransformationNone;
            constexpr QByteArrayView kExifHeader("Exif\0\0", 6);
            // The first Exif segment settles the answer, even when it yields no orientation.
            if (bytes.startsWith(kExifHeader))
                return orientationInTiff(QByteArrayView(bytes).sliced(kExifHeader.size()));
            continue; // XMP or another APP1 before the Exif one
        }
        // A short skip means the stream ended inside the segment.
        if (jpeg.skip(payload) != payload)
            return QImageIOHandler::TransformationNone;
    }
}

} // namespace tessly
