// SPDX-License-Identifier: MIT
// Generator for Tessly's icon, banner and drag diagram; run it once and commit its output under resources/.
//
// Usage: tessly_make_resources <output-folder>
// Writes <output-folder>/tessly.ico (the icon at 16 to 256 pixels), banner.jpg, diagram.jpg and the desktop's icons
// icons/tessly-<N>.png. The output is deterministic for a given Qt version and font set; the committed files are the
// ones the program and the tests use.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{192, 192, 192};
// The top row of squares, left to right; each following row is this one shifted two places right.
constexpr std::array<Rgb, 5> kTopRow{{
    {255, 0, 0},   // red
    {255, 255, 0}, // yellow
    {0, 255, 0},   // green
    {0, 255, 255}, // cyan
    {0, 0, 255},   // blue
}};

constexpr int kIconSize = 16;

// The icon picture: a grey band (row 0), the 16 x 13 grid (rows 1..13) and a grey band (rows 14, 15).
Rgb iconPixel(int x, int y)
{
    if (y < 1 || y > 13)
        return kGrey;
    const int gy = y - 1;
    if (gy % 3 == 0 || x % 3 == 0)
        return kBlack;
    const int column = x / 3; // 0..4
    const int row = gy / 3;   // 0..3
    const int index = ((column - 2 * row) % 5 + 5) % 5;
    return kTopRow[static_cast<std::size_t>(index)];
}

void put16(QByteArray& out, std::uint16_t v)
{
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

void put32(QByteArray& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((v >> shift) & 0xff));
}

QFont bannerFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// 139 x 56: "Tessly" in yellow bold italic letters, as large as fits, on blue inside a 1-px black frame.
QImage makeBanner()
{
    const QColor blue(0, 0, 255);
    const QColor yellow(255, 255, 0);
    const QColor black(0, 0, 0);
    QImage image(139, 56, QImage::Format_RGB32);
    image.fill(blue);

    const QString text = QStringLiteral("Tessly");
    const QRectF room = QRectF(image.rect()).adjusted(4, 3, -4, -3); // ink stays clear of the frame
    QPainterPath best;
    for (int size = 8; size <= 200; ++size) {
        QPainterPath path;
        path.addText(QPointF(0, 0), bannerFont(size), text);
        const QRectF ink = path.boundingRect();
        if (ink.width() > room.width() || ink.height() > room.height())
            break;
        best = path;
    }
    const QRectF ink = best.boundingRect();
    best.translate(room.center() - ink.center());

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(yellow);
    painter.drawPath(best);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(black, 0)); // cosmetic 1-px frame on the outermost pixels
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, image.width() - 1, image.height() - 1));
    painter.end();
    return image;
}

// 172 x 136: a black 2-px outline four pixels inside the edge, holding a thick arrow from its
// upper-left corner to its lower-right corner, head at the lower right.
QImage makeDiagram()
{
    const QColor field(212, 208, 200);
    const QColor black(0, 0, 0);
    QImage image(172, 136, QImage::Format_RGB32);
    image.fill(field);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Four pixels thick (4..7 from each edge), so that the outline survives the shrink to 70 x 32.
    painter.setPen(QPen(black, 4.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(6, 6, image.width() - 12, image.height() - 12));

    const QPointF tail(14, 14);
    const QPointF tip(image.width() - 14, image.height() - 14);
    const QLineF axis(tail, tip);
    const double length = axis.length();
    const QPointF along = (tip - tail) / length;
    const QPointF across(-along.y(), along.x());
    const double headLength = 34.0;
    const double headHalfWidth = 15.0;
    const QPointF headBase = tip - along * headLength;

    // Shaft: 6 px, flat at the tail, running a little into the head so no seam shows.
    painter.setPen(QPen(black, 6.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawLine(QLineF(tail, headBase + along * 2.0));

    // Head: a solid triangle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(black);
    const QPolygonF head{tip, headBase + across * headHalfWidth, headBase - across * headHalfWidth};
    painter.drawPolygon(head);
    painter.end();
    return image;
}

// The desktop's icon sizes: multiples of 16 and 24, which the panels and menus ask for.
constexpr std::array<int, 7> kDesktopIconSizes{16, 24, 32, 48, 64, 128, 256};

// Which design pixel (of kIconSize) each of `size` pixels along an axis shows. The axis is a run of
// segments, each `weight` design pixels wide; squares (weight 2, marked square) all get the same whole width,
// round(size / 8), so that every square of the grid has the same side at any size, and the lines and grey
// bands share what is left in proportion to their weights, each boundary rounded up. At multiples of 16
// this makes each design pixel a block of size / 16; at 24 the lines are 1 and 2 pixels in turn.
struct Segment {
    int weight;
    bool square;
};

std::vector<int> designPixelsAlong(int size, const std::vector<Segment>& segments)
{
    const int square = (size + 4) / 8;
    int squares = 0;
    int otherWeight = 0;
    for (const Segment& segment : segments) {
        squares += segment.square ? 1 : 0;
        otherWeight += segment.square ? 0 : segment.weight;
    }
    const int left = size - squares * square;
    std::vector<int> design;
    int designStart = 0;
    int weightBefore = 0;
    for (const Segment& segment : segments) {
        int width = square;
        if (!segment.square) {
            const auto boundary = [&](int weight) { return (left * weight + otherWeight - 1) / otherWeight; };
            width = boundary(weightBefore + segment.weight) - boundary(weightBefore);
            weightBefore += segment.weight;
        }
        for (int i = 0; i < width; ++i)
            design.push_back(designStart + i * segment.weight / width);
        designStart += segment.weight;
    }
    return design;
}

// The icon at `size` pixels, every pixel taking the colour of one design pixel, so that nothing is blended.
QImage iconAt(int size)
{
    // Across: a line, then five squares each followed by a line. Down: a grey band, a line, then four
    // squares each followed by a line, and the grey band of two.
    std::vector<Segment> across{{1, false}};
    for (int i = 0; i < 5; ++i) {
        across.push_back({2, true});
        across.push_back({1, false});
    }
    std::vector<Segment> down{{1, false}, {1, false}};
    for (int i = 0; i < 4; ++i) {
        down.push_back({2, true});
        down.push_back({1, false});
    }
    down.push_back({2, false});
    const std::vector<int> columns = designPixelsAlong(size, across);
    const std::vector<int> rows = designPixelsAlong(size, down);
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgb p = iconPixel(columns[std::size_t(x)], rows[std::size_t(y)]);
            image.setPixel(x, y, qRgb(p.r, p.g, p.b));
        }
    }
    return image;
}

// The sizes of the Windows icon: those that Windows asks for from 100 % to 250 % and more (title bars, the
// task bar, Explorer's views). Windows scales the nearest one to any other size.
constexpr std::array<int, 10> kWindowsIconSizes{16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

// An .ico of the icon at every size of kWindowsIconSizes, 16 first: ICONDIR, one ICONDIRENTRY each, then
// each image as a BITMAPINFOHEADER, its 24-bpp XOR bitmap and its 1-bpp AND mask (every pixel opaque);
// the 256-pixel one as a PNG file, as Windows keeps its largest icons.
QByteArray makeIcon()
{
    constexpr std::uint32_t headerSize = 40;
    constexpr int kPngSize = 256;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        iconAt(kPngSize).save(&buffer, "PNG");
    }
    const auto imageBytes = [&png](int size) {
        if (size == kPngSize)
            return static_cast<std::uint32_t>(png.size());
        const int xorStride = (size * 3 + 3) / 4 * 4;
        const int andStride = (size + 31) / 32 * 4;
        return static_cast<std::uint32_t>(headerSize + std::uint32_t(xorStride + andStride) * std::uint32_t(size));
    };
    QByteArray out;
    // ICONDIR
    put16(out, 0); // reserved
    put16(out, 1); // type: icon
    put16(out, static_cast<std::uint16_t>(kWindowsIconSizes.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(kWindowsIconSizes.size());
    for (const int size : kWindowsIconSizes) {
        // ICONDIRENTRY; a side of 256 is written as 0.
        out.append(static_cast<char>(size & 0xff)); // width
        out.append(static_cast<char>(size & 0xff)); // height
        out.append(static_cast<char>(0));           // no palette
        out.append(static_cast<char>(0));           // reserved
        put16(out, 1);                              // planes
        put16(out, 24);                             // bits per pixel
        put32(out, imageBytes(size));
        put32(out, offset);
        offset += imageBytes(size);
    }
    for (const int size : kWindowsIconSizes) {
        if (size == kPngSize) {
            out.append(png);
            continue;
        }
        const QImage picture = iconAt(size);
        const int xorStride = (size * 3 + 3) / 4 * 4;
        const int andStride = (size + 31) / 32 * 4;
        // BITMAPINFOHEADER
        put32(out, headerSize);
        put32(out, static_cast<std::uint32_t>(size));     // biWidth
        put32(out, static_cast<std::uint32_t>(size * 2)); // biHeight: XOR + AND
        put16(out, 1);                                    // biPlanes
        put16(out, 24);                                   // biBitCount
        put32(out, 0);                                    // biCompression: BI_RGB
        put32(out, imageBytes(size) - headerSize);        // biSizeImage
        put32(out, 0);                                    // biXPelsPerMeter
        put32(out, 0);                                    // biYPelsPerMeter
        put32(out, 0);                                    // biClrUsed
        put32(out, 0);                                    // biClrImportant
        // XOR bitmap: bottom-up rows of B, G, R, padded to four bytes.
        for (int y = size - 1; y >= 0; --y) {
            int written = 0;
            for (int x = 0; x < size; ++x) {
                const QRgb p = picture.pixel(x, y);
                out.append(static_cast<char>(qBlue(p)));
                out.append(static_cast<char>(qGreen(p)));
                out.append(static_cast<char>(qRed(p)));
                written += 3;
            }
            for (; written < xorStride; ++written)
                out.append(static_cast<char>(0));
        }
        // AND mask: all zero (every pixel opaque), rows padded to four bytes.
        out.append(QByteArray(andStride * size, '\0'));
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tessly_make_resources <output-folder>\n");
        return 2;
    }
    const QDir out(args.at(1));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    bool ok = true;
    const QString iconPath = out.filePath(QStringLiteral("tessly.ico"));
    if (!writeFile(iconPath, makeIcon())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(iconPath));
        ok = false;
    }
    const QString bannerPath = out.filePath(QStringLiteral("banner.jpg"));
    if (!makeBanner().save(bannerPath, "JPG", 90)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(bannerPath));
        ok = false;
    }
    const QString diagramPath = out.filePath(QStringLiteral("diagram.jpg"));
    if (!makeDiagram().save(diagramPath, "JPG", 90)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(diagramPath));
        ok = false;
    }
    if (!out.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.filePath(QStringLiteral("icons"))));
        return 1;
    }
    for (const int size : kDesktopIconSizes) {
        const QString path = out.filePath(QStringLiteral("icons/tessly-%1.png").arg(size));
        if (!iconAt(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
