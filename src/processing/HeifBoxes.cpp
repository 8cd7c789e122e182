// SPDX-License-Identifier: MIT
#include "processing/HeifBoxes.h"

#include "processing/ByteReader.h"

#include <QByteArray>
#include <QIODevice>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessly {

namespace {

constexpr qint64 kLargestMeta = qint64{16} << 20;
constexpr qint64 kBoxHeader = 8;

struct Box {
    QByteArrayView type;
    QByteArrayView payload; ///< after the header; a full box's version and flags come first
};

// The boxes one after another in `bytes`; nothing past a box that does not fit.
std::vector<Box> boxesIn(QByteArrayView bytes)
{
    std::vector<Box> boxes;
    const ByteReader reader(bytes, ByteReader::Order::BigEndian);
    for (qint64 at = 0; reader.has(at, kBoxHeader);) {
        const qint64 size = reader.number(at, 4).value_or(0);
        if (size < kBoxHeader || !reader.has(at, size))
            break;
        boxes.push_back({bytes.sliced(at + 4, 4), bytes.sliced(at + kBoxHeader, size - kBoxHeader)});
        at += size;
    }
    return boxes;
}

std::optional<QByteArrayView> child(QByteArrayView bytes, const char* type)
{
    for (const Box& box : boxesIn(bytes)) {
        if (box.type == QByteArrayView(type, 4))
            return box.payload;
    }
    return std::nullopt;
}

// The meta box's payload past its version and flags, read from the top-level boxes before the first mdat.
std::optional<QByteArray> metaOf(QIODevice& file)
{
    for (;;) {
        const QByteArray header = file.read(kBoxHeader);
        const ByteReader reader(header, ByteReader::Order::BigEndian);
        const std::optional<quint32> size = reader.number(0, 4);
        if (header.size() != kBoxHeader || !size || *size < kBoxHeader)
            return std::nullopt;
        const qint64 payload = qint64(*size) - kBoxHeader;
        if (header.sliced(4) == "meta") {
            if (payload > kLargestMeta || payload < 4)
                return std::nullopt;
            const QByteArray meta = file.read(payload);
            if (meta.size() != payload)
                return std::nullopt;
            return meta.sliced(4);
        }
        if (header.sliced(4) == "mdat" || file.skip(payload) != payload)
            return std::nullopt;
    }
}

// A clap fraction rounded as libheif rounds it; nothing for a zero or negative one.
std::optional<int> rounded(const ByteReader& reader, qint64 at)
{
    const std::optional<quint32> numerator = reader.number(at, 4);
    const std::optional<quint32> denominator = reader.number(at + 4, 4);
    if (!numerator || !denominator || *denominator == 0 || std::int32_t(*numerator) <= 0
        || std::int32_t(*denominator) <= 0)
        return std::nullopt;
    return int((std::int64_t(*numerator) + std::int64_t(*denominator) / 2) / std::int64_t(*denominator));
}

} // namespace

std::optional<HeifPrimaryItem> heifPrimaryItem(QIODevice& file)
{
    const std::optional<QByteArray> meta = metaOf(file);
    if (!meta)
        return std::nullopt;
    const std::optional<QByteArrayView> pitm = child(*meta, "pitm");
    const std::optional<QByteArrayView> iprp = child(*meta, "iprp");
    if (!pitm || !iprp)
        return std::nullopt;
    const ByteReader pitmReader(*pitm, ByteReader::Order::BigEndian);
    const int pitmVersion = int(pitmReader.number(0, 1).value_or(0));
    const std::optional<quint32> primary = pitmReader.number(4, pitmVersion == 0 ? 2 : 4);
    const std::optional<QByteArrayView> ipco = child(*iprp, "ipco");
    const std::optional<QByteArrayView> ipma = child(*iprp, "ipma");
    if (!primary || !ipco || !ipma)
        return std::nullopt;
    const std::vector<Box> properties = boxesIn(*ipco);

    // The primary item's association list: its property indices (from 1) in order.
    const ByteReader associations(*ipma, ByteReader::Order::BigEndian);
    const int version = int(associations.number(0, 1).value_or(0));
    const bool wide = (associations.number(3, 1).value_or(0) & 1) != 0;
    const std::optional<quint32> entries = associations.number(4, 4);
    if (!entries)
        return std::nullopt;
    std::vector<quint32> listed;
    qint64 at = 8;
    for (quint32 entry = 0; entry < *entries; ++entry) {
        const std::optional<quint32> item = associations.number(at, version < 1 ? 2 : 4);
        at += version < 1 ? 2 : 4;
        const std::optional<quint32> count = associations.number(at, 1);
        at += 1;
        if (!item || !count)
            return std::nullopt;
        for (quint32 i = 0; i < *count; ++i) {
            const std::optional<quint32> index = associations.number(at, wide ? 2 : 1);
            at += wide ? 2 : 1;
            if (!index)
                return std::nullopt;
            if (*item == *primary)
                listed.push_back(*index & (wide ? 0x7fffu : 0x7fu));
        }
    }

    // ispe gives the coded picture's size wherever it is listed; the transforms apply to it in their order,
    // a clap to the picture as the transforms before it left it.
    HeifPrimaryItem result;
    std::optional<QSize> coded;
    std::vector<std::optional<QSize>> steps; // a clap's size, or nothing for a quarter turn
    for (const quint32 index : listed) {
        if (index == 0 || index > properties.size())
            return std::nullopt;
        const Box& property = properties[index - 1];
        const ByteReader reader(property.payload, ByteReader::Order::BigEndian);
        if (property.type == QByteArrayView("ispe")) {
            const std::optional<quint32> width = reader.number(4, 4);
            const std::optional<quint32> height = reader.number(8, 4);
            if (coded || !width || !height || *width == 0 || *height == 0 || *width > 0x7fffffffu
                || *height > 0x7fffffffu)
                return std::nullopt;
            coded = QSize(int(*width), int(*height));
        } else if (property.type == QByteArrayView("irot")) {
            const std::optional<quint32> angle = reader.number(0, 1);
            if (!angle)
                return std::nullopt;
            if ((*angle & 1) != 0)
                steps.emplace_back(std::nullopt);
        } else if (property.type == QByteArrayView("hvcC")) {
            // chromaFormat, in the low two bits of its 17th byte: 0 is 4:0:0.
            result.monochrome = (reader.number(16, 1).value_or(1) & 3) == 0;
        } else if (property.type == QByteArrayView("av1C")) {
            // mono_chrome, among the flags of its third byte.
            result.monochrome = (reader.number(2, 1).value_or(0) & 0x10) != 0;
        } else if (property.type == QByteArrayView("clap")) {
            const std::optional<int> width = rounded(reader, 0);
            const std::optional<int> height = rounded(reader, 8);
            if (!width || !height)
                return std::nullopt;
            steps.emplace_back(QSize(*width, *height));
        }
    }
    if (!coded)
        return result;
    QSize size = *coded;
    for (const std::optional<QSize>& step : steps) {
        if (!step) {
            size.transpose();
        } else {
            // A clap larger than the picture is damaged.
            if (step->width() > size.width() || step->height() > size.height())
                return result;
            size = *step;
        }
    }
    result.shownSize = size;
    return result;
}

} // namespace tessly
