// SPDX-License-Identifier: MIT
#include "processing/PictureLoader.h"

#include "processing/ByteReader.h"
#include "processing/CmykJpeg.h"
#include "processing/ColourConversion.h"
#include "processing/CommandError.h"
#include "processing/FileColours.h"
#include "processing/HeifReader.h"
#include "processing/JpegOrientation.h"
#include "processing/OverWhite.h"
#include "surfaces/ImageBuffer.h"

#include <QColor>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace tessly {

namespace {

using Transformations = QImageIOHandler::Transformations;

// Qt's ceiling for one image a reader allocates, in megabytes: kMaxPicturePixels at 8 bytes a pixel, the
// widest pixel the readers give (16-bit PNG and TIFF). Each read lowers it to what the claimed size needs.
constexpr int kAllocationLimitMegabytes = 2048;
// What a reader may take a pixel for, whatever format it reports beforehand.
constexpr std::int64_t kLeastBytesPerPixel = 8;

// Readers seen to give every pixel of what they return from the file or from a fill of their own, whole,
// cut-off and damaged files alike (the loader tests keep checking it). Any other reader has to decode into a
// block we filled first: Qt's BMP reader leaves the rows that a cut-off file no longer holds, and the pixels
// that a run-length bitmap skips, as the memory held them.
constexpr std::array<std::string_view, 13> kReadersThatDefineEveryPixel
    = {"gif", "ico", "jpeg", "pbm", "pgm", "png", "ppm", "tga", "tiff", "wbmp", "webp", "xbm", "xpm"};

// Rows converted at a time on the way into our own block, and the side of the squares a turn copies.
constexpr int kBandRows = 64;
constexpr int kTileSide = 64;

bool definesEveryPixel(const QByteArray& reader)
{
    const std::string_view name(reader.constData(), std::size_t(reader.size()));
    return std::find(kReadersThatDefineEveryPixel.begin(), kReadersThatDefineEveryPixel.end(), name)
           != kReadersThatDefineEveryPixel.end();
}

// The first `bytes` of the file, leaving it where it stood.
QByteArray headOf(QFile& file, qint64 bytes)
{
    const qint64 at = file.pos();
    QByteArray head;
    if (file.seek(0))
        head = file.read(bytes);
    file.seek(at);
    return head;
}

// Qt's GIF reader tells the size of the first frame but decodes into the whole logical screen, whose size
// stands in the file's header (a side of 0 there takes the frame's).
QSize gifScreen(QFile& file)
{
    const QByteArray header = headOf(file, 10);
    const std::optional<std::array<quint32, 2>> sides = ByteReader(header, ByteReader::Order::LittleEndian).u16s<2>(6);
    if (!header.startsWith("GIF") || !sides)
        return {};
    return {int((*sides)[0]), int((*sides)[1])};
}

// The size the picture decodes to, from its header: no reader allocates for more (see AllocationLimit).
// A side of 0 when the reader cannot tell the size before decoding.
std::array<std::int64_t, 2> claimedSize(QImageReader& reader, const QByteArray& format, QFile& file)
{
    QSize size = reader.size();
    if (size == QSize())
        return {0, 0};
    if (format == "gif")
        size = size.expandedTo(gifScreen(file));
    // Qt's BMP reader gives a top-down bitmap a negative height.
    return {std::abs(std::int64_t{size.width()}), std::abs(std::int64_t{size.height()})};
}

// While it stands, Qt refuses any image that a reader asks for beyond what the claimed size needs, so a file
// whose data would decode to more than its header claimed fails before that memory is taken (Qt's ICO
// reader, for one, decodes a PNG inside an icon at whatever size the PNG gives, not the size the icon claims).
class AllocationLimit {
public:
    AllocationLimit(QSize size, QImage::Format format)
        : previous_(QImageReader::allocationLimit())
    {
        std::int64_t bytesPerPixel = kLeastBytesPerPixel;
        if (format != QImage::Format_Invalid)
            bytesPerPixel = std::max<std::int64_t>(bytesPerPixel, QImage::toPixelFormat(format).bitsPerPixel() / 8);
        const std::int64_t bytes = std::int64_t{size.width()} * size.height() * bytesPerPixel;
        const std::int64_t megabytes = (bytes + (std::int64_t{1} << 20) - 1) >> 20;
        QImageReader::setAllocationLimit(int(std::clamp<std::int64_t>(megabytes, 1, kAllocationLimitMegabytes)));
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(previous_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int previous_;
};

void fillMissing(QImage& image)
{
    const QImage::Format format = image.format();
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB)
        image.fill(0u); // the first palette entry, once the reader has set the palette
    else
        image.fill(QColor::fromRgba(kMissingPixelWord));
}

Transformations orientationOfJpeg(QFile& file)
{
    const qint64 at = file.pos();
    const Transformations turn = file.seek(0) ? jpegOrientation(file) : QImageIOHandler::TransformationNone;
    file.seek(at);
    return turn;
}

// What the bands of a picture are converted to on the way into our block: RGB32 for a picture without
// alpha, as before; for one with alpha the layout its channels fit, keeping premultiplied data as it is.
struct BandFormat {
    QImage::Format format = QImage::Format_RGB32;
    bool composited = false;
    bool sixteenBits = false;
    bool premultiplied = false;
};

BandFormat bandFormatOf(const QImage& decoded)
{
    if (!decoded.hasAlphaChannel())
        return {};
    const QPixelFormat pixel = decoded.pixelFormat();
    const bool sixteenBits = pixel.redSize() > 8 || pixel.alphaSize() > 8;
    const bool premultiplied = pixel.premultiplied() == QPixelFormat::Premultiplied;
    QImage::Format format = QImage::Format_ARGB32;
    if (sixteenBits)
        format = premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
    else if (premultiplied)
        format = QImage::Format_ARGB32_Premultiplied;
    return {format, true, sixteenBits, premultiplied};
}

void compositeRow(const uchar* in, std::uint32_t* out, qsizetype width, const BandFormat& band)
{
    if (band.sixteenBits)
        compositeOverWhite<SixteenBitChannels>(in, out, width, band.premultiplied);
    else
        compositeOverWhite<EightBitChannels>(in, out, width, band.premultiplied);
}

// Copies `decoded` into `upright`, its block of the turned size, composited over white where it has alpha,
// and turned by `turn` in Qt's order: mirror, then flip, then a quarter turn clockwise. False when the memory
// for a band cannot be had.
bool uprightCopy(const QImage& decoded, Transformations turn, QImage& upright)
{
    const qsizetype width = decoded.width();
    const qsizetype height = decoded.height();
    const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
    // Where the pixel at (x, y) of `decoded` goes, as an index into the contiguous block.
    const qsizetype outWidth = upright.width();
    const auto indexOf = [&](qsizetype x, qsizetype y) {
        if (turn.testFlag(QImageIOHandler::TransformationMirror))
            x = width - 1 - x;
        if (turn.testFlag(QImageIOHandler::TransformationFlip))
            y = height - 1 - y;
        return quarter ? x * outWidth + (height - 1 - y) : y * outWidth + x;
    };
    const qsizetype origin = indexOf(0, 0);
    const qsizetype stepX = indexOf(1, 0) - origin;
    const qsizetype stepY = indexOf(0, 1) - origin;
    auto* out = reinterpret_cast<std::uint32_t*>(upright.bits());
    const BandFormat bandFormat = bandFormatOf(decoded);
    const bool converts = decoded.format() != bandFormat.format;
    // A composited band that is turned waits here for the squares below to copy it.
    QImage composited;
    if (bandFormat.composited && stepX != 1) {
        composited = QImage(int(width), int(std::min<qsizetype>(kBandRows, height)), QImage::Format_RGB32);
        if (composited.isNull())
            return false;
    }

    for (qsizetype top = 0; top < height; top += kBandRows) {
        const qsizetype rows = std::min<qsizetype>(kBandRows, height - top);
        // Converted row by row as one conversion of the whole picture would convert it, with little memory.
        const QImage source
            = converts ? decoded.copy(0, int(top), int(width), int(rows)).convertToFormat(bandFormat.format) : decoded;
        if (source.isNull())
            return false;
        const qsizetype sourceTop = converts ? 0 : top;
        if (bandFormat.composited) {
            for (qsizetype y = 0; y < rows; ++y) {
                std::uint32_t* to = stepX == 1 ? out + origin + (top + y) * stepY
                                               : reinterpret_cast<std::uint32_t*>(composited.scanLine(int(y)));
                compositeRow(source.constScanLine(int(sourceTop + y)), to, width, bandFormat);
            }
            if (stepX == 1)
                continue;
        }
        const QImage& band = bandFormat.composited ? composited : source;
        const qsizetype bandTop = bandFormat.composited ? 0 : sourceTop;
        const auto bandRow
            = [&](qsizetype y) { return reinterpret_cast<const std::uint32_t*>(band.constScanLine(int(bandTop + y))); };
        if (stepX == 1) {
            for (qsizetype y = 0; y < rows; ++y)
                std::memcpy(out + origin + (top + y) * stepY, bandRow(y), std::size_t(width) * sizeof(std::uint32_t));
            continue;
        }
        // Square by square, so that the rows a quarter turn writes across stay in the cache.
        for (qsizetype left = 0; left < width; left += kTileSide) {
            const qsizetype columns = std::min<qsizetype>(kTileSide, width - left);
            for (qsizetype y = 0; y < rows; ++y) {
                const std::uint32_t* in = bandRow(y) + left;
                std::uint32_t* to = out + origin + (top + y) * stepY + left * stepX;
                for (qsizetype x = 0; x < columns; ++x)
                    to[x * stepX] = in[x];
            }
        }
    }
    return true;
}

ColourDescription profiled(QByteArray icc)
{
    ColourDescription description;
    description.icc = std::move(icc);
    return description;
}

// The colours the file states: for a JPEG its own APP2 profile, which Qt's reader keeps only where it can
// read it itself (not a table-based one); for a PNG its profile or else its cHRM and gAMA; else the profile
// that Qt's reader found (TIFF, WebP). Qt makes up a profile for a colour space of its own (a PNG's gAMA,
// plain sRGB): only one the file holds counts.
// Both read the open file again from its start: the decoder opens nothing by name.
ColourDescription statedColours(const QImage& decoded, const QByteArray& format, QFile& file)
{
    const QColorSpace space = decoded.colorSpace();
    const QByteArray readerProfile
        = space.isValid() && space != QColorSpace(QColorSpace::SRgb) ? space.iccProfile() : QByteArray();
    if (format != "png")
        return profiled(readerProfile);
    if (!file.seek(0))
        return {};
    return pngStatedColours(file, readerProfile);
}

JpegColours jpegColoursOf(QFile& file)
{
    if (!file.seek(0))
        return {};
    return jpegColours(file);
}

} // namespace

QImage OwnPictureMemory::block(int width, int height) { return allocateImage(width, height); }

StdPicture LoadPicture(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        throw CommandError("no such file");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(file.errorString().toStdString());
    OwnPictureMemory memory;
    return LoadPicture(file, memory);
}

StdPicture LoadPicture(QFile& file, PictureMemory& memory)
{
    // HEIC and AVIF by their content, whatever the file's name; Qt has no reader of its own for them.
    if (isHeifFamily(headOf(file, kHeifHeadBytes)))
        return StdPicture(readHeif(file, memory));
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    // The orientation is applied below, once, from where it really stands.
    reader.setAutoTransform(false);
    // Asked first: the answer depends on where the reader's device stands.
    const QByteArray format = reader.format();
    if (format.isEmpty())
        throw NotAPictureError(reader.errorString().toStdString());

    // The header's size decides before a single pixel is allocated, so a decompression bomb costs nothing.
    const auto [claimedWidth, claimedHeight] = claimedSize(reader, format, file);
    if (claimedWidth == 0 || claimedHeight == 0)
        throw NotAPictureError("the picture's size cannot be told before decoding");
    if (exceedsPictureLimits(claimedWidth, claimedHeight))
        throw TooLargeError("the picture is too large");
    const QSize size{int(claimedWidth), int(claimedHeight)};
    const QImage::Format reported = reader.imageFormat();
    const Transformations turn = format == "jpeg" ? orientationOfJpeg(file) : reader.transformation();
    const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
    QImage upright = quarter ? memory.block(size.height(), size.width()) : memory.block(size.width(), size.height());
    if (upright.isNull())
        throw OutOfMemoryError("no memory for the picture");

    // Decoding straight into the picture's block spares a copy. A reader that may leave pixels as the memory
    // held them decodes into an image we filled first.
    const bool ownBlock = reported == QImage::Format_RGB32;
    bool intoUpright = ownBlock && turn == QImageIOHandler::TransformationNone;
    const bool mustFill = !definesEveryPixel(format);
    QImage image;
    // The reader writes through a view of the block, not a second reference to it, which would make the
    // first write go to a copy of its own; `upright` keeps the block whatever the reader does with the view.
    if (intoUpright) {
        image = QImage(upright.bits(), upright.width(), upright.height(), upright.bytesPerLine(), upright.format());
    } else if (ownBlock || (mustFill && reported != QImage::Format_Invalid)) {
        image = ownBlock ? allocateImage(size.width(), size.height()) : QImage(size, reported);
        if (image.isNull())
            throw OutOfMemoryError("no memory for the picture");
    }
    if (mustFill && !image.isNull())
        fillMissing(image);
    const uchar* const supplied = image.isNull() ? nullptr : image.constBits();

    bool decoded = false;
    {
        const AllocationLimit limit(size, reported);
        decoded = reader.read(&image) && !image.isNull();
    }
    if (!decoded) {
        const std::string reason = reader.errorString().toStdString();
        image = QImage();
        // A reader that could not have its image's memory fails as one that met bad data does; a block of the
        // picture's size that cannot be had either tells the two apart.
        if (!imageFits(size.width(), size.height()))
            throw OutOfMemoryError("no memory for the picture");
        throw CommandError(reason);
    }
    if (mustFill && image.constBits() != supplied)
        throw CommandError("the reader gave an image of its own that may hold memory left over");
    // The block was made for the size claimed; within it, within the limits.
    if (image.width() != size.width() || image.height() != size.height())
        throw CommandError("the picture decodes to another size than its file claims");

    ColourDescription colours;
    if (format == "jpeg") {
        const JpegColours jpeg = jpegColoursOf(file);
        // Qt's reader takes every CMYK JPEG as stored inverted, which only those with Adobe's segment are,
        // and knows nothing of their profile.
        if (jpeg.components == 4) {
            QImage cmyk = decodeCmykJpeg(file, image.size(), jpeg.icc, jpeg.adobe);
            if (!cmyk.isNull()) {
                image = std::move(cmyk);
                intoUpright = false;
            }
        } else {
            colours = profiled(jpeg.icc);
        }
    } else {
        colours = statedColours(image, format, file);
    }
    if (!(intoUpright && image.constBits() == supplied && image.format() == QImage::Format_RGB32)
        && !uprightCopy(image, turn, upright))
        throw OutOfMemoryError("no memory for the picture");
    image = QImage();
    convertToSrgb(upright, colours);
    return StdPicture(upright);
}

} // namespace tessly
