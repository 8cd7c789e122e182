// SPDX-License-Identifier: MIT
#include "processing/FileColours.h"

#include "processing/ByteReader.h"

#include <QIODevice>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace tessly {

namespace {

// Walks the headers of a JPEG or PNG stream and collects what they say about colour, without
// decoding a pixel. Both walks read forward from the device's current position and never seek
// back, so the caller must place the device at the start beforehand and reposition it afterwards
// if needed. The JPEG walk gathers profile pieces as it meets them and joins them only at the end,
// when it knows whether the set is complete. The PNG walk may be settled early by one chunk,
// otherwise it weighs primaries and gamma together after the last header chunk.
constexpr uchar kMarkerPrefix = 0xff;
constexpr uchar kStartOfImage = 0xd8;
constexpr uchar kEndOfImage = 0xd9;
constexpr uchar kStartOfScan = 0xda;
constexpr uchar kApp2 = 0xe2;
constexpr uchar kApp14 = 0xee;
constexpr QByteArrayView kIccSignature("ICC_PROFILE\0", 12);

// PNG's fixed-point chromaticities and gamma are hundred-thousandths.
constexpr double kPngUnit = 100000.0;
// Relative: it is multiplied by 2.2 below, so gammas within 0.022 of 2.2 pass. The chromaticity
// tolerance is absolute.
constexpr double kSrgbGammaTolerance = 0.01;
constexpr double kSrgbChromaticityTolerance = 0.001;
constexpr QByteArrayView kPngSignature("\x89PNG\r\n\x1a\n", 8);

bool readByte(QIODevice& device, uchar& byte)
{
    char c = 0;
    if (!device.getChar(&c))
        return false;
    // Plain char may be signed; the cast makes 0xff compare as 255.
    byte = uchar(c);
    return true;
}

// The frame headers: SOF0 to SOF15 but DHT (c4), JPG (c8) and DAC (cc).
bool isFrameHeader(uchar marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

} // namespace

JpegColours jpegColours(QIODevice& jpeg)
{
    JpegColours colours;
    uchar byte = 0;
    if (!readByte(jpeg, byte) || byte != kMarkerPrefix || !readByte(jpeg, byte) || byte != kStartOfImage)
        return {};
    std::vector<QByteArray> parts;
    int count = 0;
    // A broken profile is dropped, but the walk goes on to the frame header.
    bool broken = false;
    // Segment by segment up to the first scan; every step reads at least two bytes, so the walk ends.
    for (;;) {
        if (!readByte(jpeg, byte) || byte != kMarkerPrefix)
            break;
        // A marker may be preceded by any number of 0xff fill bytes; the first other byte is its
        // code.
        do {
            if (!readByte(jpeg, byte))
                return colours;
        } while (byte == kMarkerPrefix);
        const uchar marker = byte;
        if (marker == kStartOfScan || marker == kEndOfImage || marker == kStartOfImage || marker == 0)
            break;
        // TEM and the restart markers stand alone: reading a length after them would swallow the
        // next marker.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        uchar high = 0;
        uchar low = 0;
        if (!readByte(jpeg, high) || !readByte(jpeg, low))
            break;
        // The length counts its own two bytes: 0x00 0x11 is 17, leaving a payload of 15. Below 2
        // the payload would be negative.
        const qint64 length = qint64(high) << 8 | low;
        if (length < 2)
            break;
        const qint64 payload = length - 2;
        if (marker != kApp2 && marker != kApp14 && !isFrameHeader(marker)) {
            if (jpeg.skip(payload) != payload)
                break;
            continue;
        }
        const QByteArray bytes = jpeg.read(payload);
        if (bytes.size() != payload)
            break;
        if (isFrameHeader(marker)) {
            // Sample precision (1 byte), height (2) and width (2) come first, so the component
            // count is byte 5.
            if (colours.components == 0 && bytes.size() >= 6)
                colours.components = uchar(bytes[5]);
            continue;
        }
        if (marker == kApp14) {
            colours.adobe = colours.adobe || bytes.startsWith("Adobe");
            continue;
        }
        if (!bytes.startsWith(kIccSignature) || bytes.size() < kIccSignature.size() + 2)
            continue;
        const int number = uchar(bytes[kIccSignature.size()]);
        const int total = uchar(bytes[kIccSignature.size() + 1]);
        // Pieces count from 1, and each repeats the total. After a piece "1 of 3", a "2 of 4" or a
        // "4 of 3" breaks the set, and later pieces are then ignored.
        if (broken || total == 0 || number == 0 || number > total || (count != 0 && total != count)) {
            broken = true;
            continue;
        }
        count = total;
        parts.resize(std::size_t(count));
        QByteArray& part = parts[std::size_t(number - 1)];
        // A null entry means "not yet seen", so a filled one is a duplicate.
        if (!part.isNull()) {
            broken = true;
            continue;
        }
        part = bytes.sliced(kIccSignature.size() + 2);
        // An empty piece must still be non-null, or it would count as missing below.
        if (part.isNull())
            part = QByteArray("");
    }
    for (const QByteArray& part : parts)
        broken = broken || part.isNull();
    if (!broken) {
        for (const QByteArray& part : parts)
            colours.icc += part;
    }
    return colours;
}

ColourDescription pngStatedColours(QIODevice& png, const QByteArray& readerProfile)
{
    if (png.read(kPngSignature.size()) != kPngSignature)
        return {};
    std::optional<Chromaticities> chromaticities;
    std::optional<double> gamma;
    for (;;) {
        // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC that the length
        // leaves out.
        const QByteArray head = png.read(8);
        const ByteReader header(head, ByteReader::Order::BigEndian);
        const std::optional<quint32> length = header.number(0, 4);
        if (!length || head.size() != 8 || *length > 0x7fffffffu)
            return {};
        const QByteArrayView type = QByteArrayView(head).sliced(4, 4);
        if (type == QByteArrayView("IDAT") || type == QByteArrayView("IEND"))
            break;
        if (type == QByteArrayView("iCCP")) {
            // The walk only detects the chunk; the profile's bytes come from the caller.
            ColourDescription profiled;
            profiled.icc = readerProfile;
            return profiled;
        }
        if (type == QByteArrayView("sRGB"))
            return {};
        if (type == QByteArrayView("cHRM") || type == QByteArrayView("gAMA")) {
            const QByteArray data = png.read(*length);
            const ByteReader values(data, ByteReader::Order::BigEndian);
            if (data.size() != qsizetype(*length) || png.skip(4) != 4)
                return {};
            if (type == QByteArrayView("gAMA")) {
                const std::optional<quint32> value = values.number(0, 4);
                // A zero would divide by zero in the next step.
                if (*length != 4 || !value || *value == 0)
                    return {};
                // The file stores the encoding exponent, and its inverse is kept: 45455 gives
                // about 2.2.
                gamma = kPngUnit / double(*value);
                continue;
            }
            if (*length != 32)
                return {};
            Chromaticities read{};
            // The file lists white first, then red, green and blue.
            constexpr std::array<int, 8> kOrder = {6, 7, 0, 1, 2, 3, 4, 5};
            // Entry i of the file goes to slot kOrder[i]: the first number, white x, lands in slot
            // 6, so 31270 there becomes 0.3127.
            for (std::size_t i = 0; i < kOrder.size(); ++i)
                read[std::size_t(kOrder[i])] = double(values.number(qint64(i) * 4, 4).value_or(0)) / kPngUnit;
            chromaticities = read;
            continue;
        }
        if (png.skip(qint64(*length) + 4) != qint64(*length) + 4)
            return {};
    }
    if (!chromaticities && !gamma)
        return {};
    ColourDescription description;
    description.chromaticities = chromaticities.value_or(kSrgbChromaticities);
    description.transfer = gamma ? Transfer::Gamma : Transfer::SRgb;
    description.gamma = gamma.value_or(1.0);
    bool srgbPrimaries = true;
    for (std::size_t i = 0; i < kSrgbChromaticities.size(); ++i)
        srgbPrimaries
            = srgbPrimaries
              && std::abs((*description.chromaticities)[i] - kSrgbChromaticities[i]) < kSrgbChromaticityTolerance;
    // Other primaries keep the description even at gamma 2.2, as does another gamma with sRGB's
    // primaries.
    if (srgbPrimaries && (!gamma || std::abs(*gamma - 2.2) < 2.2 * kSrgbGammaTolerance))
        return {};
    return description;
}

} // namespace tessly
