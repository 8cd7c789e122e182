// SPDX-License-Identifier: MIT
#include "app/StoredPictures.h"

#include "processing/ByteReader.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QPixmap>
#include <QPluginLoader>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tessly {

namespace {

// An icon file: a directory of 6 bytes, entries of 16, each image a BITMAPINFOHEADER and its pixels (or a
// PNG file).
constexpr qint64 kDirectoryBytes = 6;
constexpr qint64 kEntryBytes = 16;
constexpr quint32 kInfoHeaderBytes = 40;
constexpr quint32 kLargestIcon = 256;

// An entry's width or height: 0 stands for 256.
quint32 entrySide(quint32 stored) { return stored == 0 ? kLargestIcon : stored; }

// Qt's JPEG plugin, looked for once; none where it cannot be loaded by its name.
QImageIOPlugin* jpegPlugin()
{
    static QImageIOPlugin* const plugin
        = qobject_cast<QImageIOPlugin*>(QPluginLoader(QStringLiteral("imageformats/qjpeg")).instance());
    return plugin;
}

} // namespace

namespace {

// Where a PNG file begins: an entry that Windows keeps compressed.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// The uncompressed 24-bit opaque bitmap of `width` × `height` at `header`, or a null image.
QImage bitmapAt(const ByteReader& file, qint64 header, quint32 width, quint32 height)
{
    // A BITMAPINFOHEADER of an uncompressed 24-bit bitmap whose height counts the colours and the mask.
    if (file.number(header, 4) != kInfoHeaderBytes || file.number(header + 4, 4) != width
        || file.number(header + 8, 4) != 2 * height || file.number(header + 12, 2) != 1u
        || file.number(header + 14, 2) != 24u || file.number(header + 16, 4) != 0u)
        return {};
    // Rows run bottom up, each padded to four bytes: the colours as blue, green, red, then the mask, a bit a
    // pixel, set where the pixel is transparent. Only a mask that leaves every pixel shown is read here.
    const qint64 colourRow = (qint64{width} * 3 + 3) / 4 * 4;
    const qint64 maskRow = (qint64{width} + 31) / 32 * 4;
    const qint64 colours = header + kInfoHeaderBytes;
    const std::optional<QByteArrayView> pixels = file.bytes(colours, (colourRow + maskRow) * height);
    if (!pixels)
        return {};
    const QByteArrayView mask = pixels->sliced(colourRow * height);
    if (std::any_of(mask.begin(), mask.end(), [](char bits) { return bits != 0; }))
        return {};

    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(pixels->data());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* colour = bytes + (image.height() - 1 - y) * colourRow;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, colour += 3)
            line[x] = qRgb(colour[2], colour[1], colour[0]);
    }
    return image;
}

} // namespace

std::vector<QImage> iconBitmaps(QByteArrayView ico)
{
    const ByteReader file(ico, ByteReader::Order::LittleEndian);
    const std::optional<quint32> count = file.number(4, 2);
    if (file.number(0, 2) != 0u || file.number(2, 2) != 1u || !count || *count == 0)
        return {};
    std::vector<QImage> images;
    for (quint32 i = 0; i < *count; ++i) {
        const qint64 entry = kDirectoryBytes + kEntryBytes * qint64{i};
        const std::optional<quint32> entryWidth = file.number(entry, 1);
        const std::optional<quint32> entryHeight = file.number(entry + 1, 1);
        const std::optional<quint32> offset = file.number(entry + 12, 4);
        if (!entryWidth || !entryHeight || !offset)
            return {};
        const std::optional<QByteArrayView> start = file.bytes(*offset, sizeof kPngSignature - 1);
        if (start && *start == QByteArrayView(kPngSignature, sizeof kPngSignature - 1))
            continue;
        QImage image = bitmapAt(file, *offset, entrySide(*entryWidth), entrySide(*entryHeight));
        if (image.isNull())
            return {};
        images.push_back(std::move(image));
    }
    return images;
}

QIcon storedIcon(const QString& resource)
{
    QFile file(resource);
    const std::vector<QImage> images
        = file.open(QIODevice::ReadOnly) ? iconBitmaps(file.readAll()) : std::vector<QImage>();
    if (images.empty())
        return QIcon(resource);
    // Every size, so that the title bar and the task bar take the one made for the screen's scale.
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QImage storedJpeg(const QString& resource)
{
    QImageIOPlugin* plugin = jpegPlugin();
    QFile file(resource);
    if (plugin != nullptr && file.open(QIODevice::ReadOnly)
        && plugin->capabilities(&file, "jpeg").testFlag(QImageIOPlugin::CanRead)) {
        const std::unique_ptr<QImageIOHandler> handler(plugin->create(&file, "jpeg"));
        QImage image;
        if (handler && handler->read(&image))
            return image;
    }
    return QImage(resource);
}

} // namespace tessly
