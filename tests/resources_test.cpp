// SPDX-License-Identifier: MIT
// Checks the committed resources (resources/tessly.ico, banner.jpg, diagram.jpg) as the program
// sees them, through Qt's resource system, and the desktop's icons (resources/icons/) as installed. The expectations
// are written out here from the description of the pictures, independently of resources/generator/make_resources.cpp.

#include "app/Version.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

QImage loadResource(const char* path)
{
    QImage image(QString::fromLatin1(path));
    return image.convertToFormat(QImage::Format_ARGB32);
}

std::uint32_t le32(const QByteArray& bytes, int at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return v;
}

std::uint16_t le16(const QByteArray& bytes, int at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(at))
                                      | (static_cast<std::uint8_t>(bytes.at(at + 1)) << 8));
}

QRgb iconColour(char code)
{
    switch (code) {
    case '.':
        return qRgb(192, 192, 192); // grey band
    case '#':
        return qRgb(0, 0, 0); // black field and lines
    case 'R':
        return qRgb(255, 0, 0);
    case 'Y':
        return qRgb(255, 255, 0);
    case 'G':
        return qRgb(0, 255, 0);
    case 'C':
        return qRgb(0, 255, 255);
    case 'B':
        return qRgb(0, 0, 255);
    }
    ADD_FAILURE() << "bad code " << code;
    return 0;
}

// The icon, row by row: a one-pixel grey band, the 16 x 13 grid, a two-pixel grey band.
constexpr const char* kIconRows[16] = {
    "................", "################", "#RR#YY#GG#CC#BB#", "#RR#YY#GG#CC#BB#",
    "################", "#CC#BB#RR#YY#GG#", "#CC#BB#RR#YY#GG#", "################",
    "#YY#GG#CC#BB#RR#", "#YY#GG#CC#BB#RR#", "################", "#BB#RR#YY#GG#CC#",
    "#BB#RR#YY#GG#CC#", "################", "................", "................",
};

bool near(QRgb p, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance
           && std::abs(qBlue(p) - b) <= tolerance;
}

bool isBlue(QRgb p) { return qBlue(p) >= 200 && qRed(p) <= 70 && qGreen(p) <= 70; }
bool isYellow(QRgb p) { return qRed(p) >= 200 && qGreen(p) >= 200 && qBlue(p) <= 90; }
bool isDark(QRgb p) { return qRed(p) <= 70 && qGreen(p) <= 70 && qBlue(p) <= 70; }
bool isLightGrey(QRgb p)
{
    const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
    const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
    return lo >= 185 && hi <= 230 && hi - lo <= 25;
}

} // namespace

// The sizes Windows takes for title bars, the task bar and Explorer from 100 % to 200 % and beyond, 16 first
// for readers that take the first image; every one but the largest an uncompressed 24-bit bitmap, every
// pixel opaque, the largest a PNG file as Windows keeps it.
TEST(ResourcesTest, IconFileHoldsTheIconAtEverySizeWindowsAsksFor)
{
    QFile file(QStringLiteral(":/tessly.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::vector<int> sides{16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
    EXPECT_EQ(le16(bytes, 0), 0); // reserved
    EXPECT_EQ(le16(bytes, 2), 1); // icon
    ASSERT_EQ(le16(bytes, 4), int(sides.size()));
    std::uint32_t next = 6 + 16 * std::uint32_t(sides.size());
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const int n = sides[i];
        SCOPED_TRACE(n);
        const int entry = 6 + 16 * int(i);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes.at(entry)), n % 256);     // width, 0 for 256
        EXPECT_EQ(static_cast<std::uint8_t>(bytes.at(entry + 1)), n % 256); // height
        EXPECT_EQ(le16(bytes, entry + 4), 1);                               // planes
        EXPECT_EQ(le16(bytes, entry + 6), 24);                              // bit count
        const std::uint32_t size = le32(bytes, entry + 8);
        const std::uint32_t at = le32(bytes, entry + 12);
        EXPECT_EQ(at, next) << "images one after another";
        ASSERT_LE(qsizetype(at + size), bytes.size());
        next = at + size;
        const QByteArray image = bytes.mid(at, size);
        if (n == 256) {
            EXPECT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n"));
            continue;
        }
        const int colourRow = (n * 3 + 3) / 4 * 4;
        const int maskRow = (n + 31) / 32 * 4;
        ASSERT_EQ(qsizetype(size), 40 + (colourRow + maskRow) * n);
        EXPECT_EQ(le32(image, 0), 40u);                  // biSize
        EXPECT_EQ(le32(image, 4), std::uint32_t(n));     // biWidth
        EXPECT_EQ(le32(image, 8), std::uint32_t(2 * n)); // biHeight: XOR + AND
        EXPECT_EQ(le16(image, 12), 1);                   // biPlanes
        EXPECT_EQ(le16(image, 14), 24);                  // biBitCount
        EXPECT_EQ(le32(image, 16), 0u);                  // BI_RGB
        // The AND mask is all zero: every pixel opaque.
        EXPECT_EQ(image.right(maskRow * n), QByteArray(maskRow * n, '\0'));
    }
    EXPECT_EQ(qsizetype(next), bytes.size());
}

// Each size is the design drawn with whole pixels of its colours only, nothing blended: the 5 x 4 squares
// all of one side, round(N / 8), in their colours, on black, between a grey band at the top and one at the
// bottom; so that Windows never scales the 16-pixel one unevenly to 20 or 24 at 125 % or 150 %.
TEST(ResourcesTest, EveryIconSizeIsTheDesignWithEqualSquares)
{
    QImageReader reader(QStringLiteral(":/tessly.ico"), "ICO");
    ASSERT_EQ(reader.imageCount(), 10);
    const std::string colours = ".#RYGCB";
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage icon = reader.read().convertToFormat(QImage::Format_RGB32);
        const int n = icon.width();
        SCOPED_TRACE(n);
        ASSERT_EQ(icon.height(), n);
        const auto code = [&](int x, int y) {
            for (const char c : colours)
                if (icon.pixel(x, y) == iconColour(c))
                    return c;
            return '?';
        };
        int blended = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                blended += code(x, y) == '?' ? 1 : 0;
        EXPECT_EQ(blended, 0) << "pixels of no colour of the design";
        EXPECT_EQ(code(n / 2, 0), '.');
        EXPECT_EQ(code(n / 2, n - 1), '.');
        // The rows through squares, grouped: each group one row of squares, each square a run of one colour.
        const int side = (n + 4) / 8;
        std::vector<std::vector<std::pair<int, int>>> squareRows; // per group: the runs [first, end)
        std::vector<int> groupHeights;
        int previousRow = -2;
        for (int y = 0; y < n; ++y) {
            std::vector<std::pair<int, int>> runs;
            for (int x = 0; x < n; ++x) {
                const char c = code(x, y);
                if (c == '#' || c == '.' || c == '?')
                    continue;
                if (!runs.empty() && runs.back().second == x && code(x - 1, y) == c)
                    ++runs.back().second;
                else
                    runs.push_back({x, x + 1});
            }
            if (runs.empty())
                continue;
            if (previousRow != y - 1) {
                squareRows.push_back(runs);
                groupHeights.push_back(0);
            }
            EXPECT_EQ(runs, squareRows.back()) << "row " << y;
            ++groupHeights.back();
            previousRow = y;
        }
        ASSERT_EQ(squareRows.size(), 4u);
        for (std::size_t row = 0; row < 4; ++row) {
            EXPECT_EQ(groupHeights[row], side) << "square row " << row;
            ASSERT_EQ(squareRows[row].size(), 5u) << "square row " << row;
            for (std::size_t column = 0; column < 5; ++column) {
                const auto [first, end] = squareRows[row][column];
                EXPECT_EQ(end - first, side) << "square " << column << "," << row;
                EXPECT_EQ(first, squareRows[0][column].first) << "squares one under another";
            }
        }
        // The colours of the squares, in the design's order.
        int y = 0;
        for (std::size_t row = 0; row < 4; ++row) {
            while (code(squareRows[row][0].first, y) == '#' || code(squareRows[row][0].first, y) == '.')
                ++y;
            for (std::size_t column = 0; column < 5; ++column)
                EXPECT_EQ(code(squareRows[row][column].first, y), kIconRows[2 + 3 * row][1 + 3 * column])
                    << "square " << column << "," << row;
            y += side;
        }
    }
}

TEST(ResourcesTest, IconDecodesToTheColourGrid)
{
    const QImage icon = loadResource(":/tessly.ico");
    ASSERT_FALSE(icon.isNull());
    ASSERT_EQ(icon.width(), 16);
    ASSERT_EQ(icon.height(), 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb expected = iconColour(kIconRows[y][x]);
            const QRgb actual = icon.pixel(x, y);
            EXPECT_EQ(qAlpha(actual), 255) << "x=" << x << " y=" << y;
            EXPECT_EQ(qRgb(qRed(actual), qGreen(actual), qBlue(actual)), expected)
                << "x=" << x << " y=" << y << " expected " << kIconRows[y][x] << " got "
                << QColor(actual).name().toStdString();
        }
    }
}

TEST(ResourcesTest, BannerIsYellowLettersOnBlueInADarkFrame)
{
    const QImage banner = loadResource(":/banner.jpg");
    ASSERT_FALSE(banner.isNull());
    ASSERT_EQ(banner.width(), 139);
    ASSERT_EQ(banner.height(), 56);
    const int w = banner.width();
    const int h = banner.height();

    // Just inside the frame the field is blue all the way round (the letters keep clear of it;
    // the bound on blue allows for JPEG ringing from the nearby frame and letters).
    const auto fieldLike = [](QRgb p) { return qBlue(p) >= 170 && qRed(p) <= 60 && qGreen(p) <= 60; };
    for (int x = 3; x <= w - 4; ++x) {
        EXPECT_TRUE(fieldLike(banner.pixel(x, 3))) << "x=" << x;
        EXPECT_TRUE(fieldLike(banner.pixel(x, h - 4))) << "x=" << x;
    }
    for (int y = 3; y <= h - 4; ++y) {
        EXPECT_TRUE(fieldLike(banner.pixel(3, y))) << "y=" << y;
        EXPECT_TRUE(fieldLike(banner.pixel(w - 4, y))) << "y=" << y;
    }

    // The outermost pixels are the thin black frame: much darker than the blue field.
    const auto frameLike = [](QRgb p) { return qBlue(p) <= 170 && qRed(p) <= 60 && qGreen(p) <= 60; };
    for (int x = 0; x < w; ++x) {
        EXPECT_TRUE(frameLike(banner.pixel(x, 0))) << "x=" << x;
        EXPECT_TRUE(frameLike(banner.pixel(x, h - 1))) << "x=" << x;
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_TRUE(frameLike(banner.pixel(0, y))) << "y=" << y;
        EXPECT_TRUE(frameLike(banner.pixel(w - 1, y))) << "y=" << y;
    }

    // Big yellow letters: plenty of yellow, spread across the width and most of the height.
    int blue = 0;
    int yellow = 0;
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const QRgb p = banner.pixel(x, y);
            if (isBlue(p))
                ++blue;
            if (isYellow(p)) {
                ++yellow;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    const int inner = (w - 2) * (h - 2);
    EXPECT_GT(blue, inner / 2);
    EXPECT_GT(yellow, inner / 10);
    EXPECT_LT(left, 15);
    EXPECT_GT(right, w - 15);
    EXPECT_GT(bottom - top, h / 2);
}

TEST(ResourcesTest, DiagramIsAnArrowInAnOutlineOnGrey)
{
    const QImage diagram = loadResource(":/diagram.jpg");
    ASSERT_FALSE(diagram.isNull());
    ASSERT_EQ(diagram.width(), 172);
    ASSERT_EQ(diagram.height(), 136);
    const int w = diagram.width();
    const int h = diagram.height();

    // Light grey field, outside the outline and in the empty corners inside it.
    for (const auto& [x, y] : {std::pair{1, 1},
                               {w - 2, 1},
                               {1, h - 2},
                               {w - 2, h - 2},
                               {w / 2, 1},
                               {1, h / 2},
                               {w - 20, 20},
                               {20, h - 20},
                               {w / 2, 30},
                               {w / 3, h - 30}}) {
        EXPECT_TRUE(isLightGrey(diagram.pixel(x, y))) << "x=" << x << " y=" << y;
        EXPECT_TRUE(near(diagram.pixel(x, y), 212, 208, 200, 16)) << "x=" << x << " y=" << y;
    }

    // A dark outline a few pixels inside the edge, on all four sides, with grey either side.
    int outlineMisses = 0;
    for (int x = 12; x < w - 12; ++x) {
        const auto darkNear = [&](int y0, int y1) {
            for (int y = y0; y <= y1; ++y)
                if (isDark(diagram.pixel(x, y)))
                    return true;
            return false;
        };
        if (!darkNear(2, 8) || !darkNear(h - 9, h - 3))
            ++outlineMisses;
        EXPECT_TRUE(isLightGrey(diagram.pixel(x, 0))) << "x=" << x;
        EXPECT_TRUE(isLightGrey(diagram.pixel(x, h - 1))) << "x=" << x;
    }
    for (int y = 12; y < h - 12; ++y) {
        const auto darkNear = [&](int x0, int x1) {
            for (int x = x0; x <= x1; ++x)
                if (isDark(diagram.pixel(x, y)))
                    return true;
            return false;
        };
        if (!darkNear(2, 8) || !darkNear(w - 9, w - 3))
            ++outlineMisses;
        EXPECT_TRUE(isLightGrey(diagram.pixel(0, y))) << "y=" << y;
        EXPECT_TRUE(isLightGrey(diagram.pixel(w - 1, y))) << "y=" << y;
    }
    EXPECT_EQ(outlineMisses, 0);

    // The inside of the outline, and the diagonal from its upper-left to its lower-right corner.
    const int x0 = 10, y0 = 10, x1 = w - 11, y1 = h - 11;
    const double dx = x1 - x0;
    const double dy = y1 - y0;

    // The arrow lies along the diagonal: dark pixels all the way (allowing a small sideways search).
    for (int i = 1; i < 20; ++i) {
        const double t = i / 20.0;
        const int cx = static_cast<int>(std::lround(x0 + t * dx));
        const int cy = static_cast<int>(std::lround(y0 + t * dy));
        bool dark = false;
        for (int oy = -2; oy <= 2 && !dark; ++oy)
            for (int ox = -2; ox <= 2 && !dark; ++ox)
                dark = isDark(diagram.pixel(cx + ox, cy + oy));
        EXPECT_TRUE(dark) << "t=" << t << " at " << cx << "," << cy;
    }
    // The shaft is thick: at the middle of the diagonal, a run of dark pixels across it.
    {
        const int cx = static_cast<int>(std::lround(x0 + 0.5 * dx));
        int run = 0;
        for (int y = 0; y < h; ++y)
            if (isDark(diagram.pixel(cx, y)) && y > 12 && y < h - 12)
                ++run;
        EXPECT_GE(run, 5);
        EXPECT_LE(run, 14);
    }

    // The head is at the lower right: many more dark pixels near that end than near the tail.
    int nearTail = 0;
    int nearHead = 0;
    for (int y = 8; y < h - 8; ++y) {
        for (int x = 8; x < w - 8; ++x) {
            if (!isDark(diagram.pixel(x, y)))
                continue;
            const double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
            if (t < 0.25)
                ++nearTail;
            else if (t > 0.75)
                ++nearHead;
        }
    }
    EXPECT_GT(nearTail, 100);
    EXPECT_GT(nearHead, nearTail * 3 / 2);
}

namespace {

struct DesktopIconCase {
    int size;
    int squareSide; // every square of the grid, in pixels
};

void PrintTo(const DesktopIconCase& c, std::ostream* os) { *os << c.size << " px"; }

class DesktopIconTest : public ::testing::TestWithParam<DesktopIconCase> { };

QImage loadDesktopIcon(int size)
{
    const QString path = QStringLiteral(TESSLY_RESOURCE_DIR "/icons/tessly-%1.png").arg(size);
    return QImage(path);
}

} // namespace

// Each icon is the window icon's design drawn at its size with no blended pixel: every pixel is the
// colour of the design pixel it falls in, which at multiples of 16 makes each design pixel an
// (N/16)-pixel block.
TEST_P(DesktopIconTest, IsTheWindowIconsDesignPixelForPixel)
{
    const int n = GetParam().size;
    const QImage icon = loadDesktopIcon(n);
    ASSERT_FALSE(icon.isNull()) << "no icon of " << n;
    ASSERT_EQ(icon.size(), QSize(n, n));
    EXPECT_FALSE(icon.hasAlphaChannel());
    int wrong = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const QRgb expected = iconColour(kIconRows[y * 16 / n][x * 16 / n]);
            if (icon.pixel(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "x=" << x << " y=" << y << " expected " << QColor(expected).name().toStdString()
                              << " got " << QColor(icon.pixel(x, y)).name().toStdString();
        }
    }
    EXPECT_EQ(wrong, 0);
}

// All twenty squares come out the same size, 24 pixels included, where the design's 1.5 x would otherwise
// give squares of 2 and 4 pixels or blurred edges.
TEST_P(DesktopIconTest, EverySquareHasTheSameSide)
{
    const auto [n, side] = GetParam();
    const QImage icon = loadDesktopIcon(n).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(icon.size(), QSize(n, n));
    const auto black = [&](int x, int y) { return icon.pixel(x, y) == qRgb(0, 0, 0); };
    const auto runsOfColour = [&](auto pixelAt) {
        std::vector<int> runs;
        int run = 0;
        for (int i = 0; i < n; ++i) {
            if (pixelAt(i)) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
        if (run > 0)
            runs.push_back(run);
        return runs;
    };
    // The first pixel that falls in design row or column d.
    const auto firstPixelOf = [&](int d) { return (d * n + 15) / 16; };
    // Through the middle of each square row and column: the squares' widths and heights.
    for (int row = 0; row < 4; ++row) {
        const int y = firstPixelOf(2 + 3 * row) + (side - 1) / 2;
        SCOPED_TRACE(testing::Message() << "row " << row << " at y=" << y);
        const std::vector<int> widths = runsOfColour([&](int x) { return !black(x, y); });
        EXPECT_EQ(widths, std::vector<int>(5, side));
    }
    for (int column = 0; column < 5; ++column) {
        const int x = firstPixelOf(1 + 3 * column) + (side - 1) / 2;
        SCOPED_TRACE(testing::Message() << "column " << column << " at x=" << x);
        const std::vector<int> heights
            = runsOfColour([&](int y) { return !black(x, y) && icon.pixel(x, y) != qRgb(192, 192, 192); });
        EXPECT_EQ(heights, std::vector<int>(4, side));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DesktopIconTest,
                         ::testing::Values(DesktopIconCase{16, 2}, DesktopIconCase{24, 3}, DesktopIconCase{32, 4},
                                           DesktopIconCase{48, 6}, DesktopIconCase{64, 8}, DesktopIconCase{128, 16},
                                           DesktopIconCase{256, 32}),
                         [](const auto& test) { return "Size" + std::to_string(test.param.size); });

// The version texts are made from the project's one version number; a slip in that derivation would put a
// wrong record into the Windows program, which no Linux test would otherwise see.
TEST(ResourcesTest, VersionRecordIsMadeFromTheProjectVersion)
{
    QFile record(QStringLiteral(TESSLY_GENERATED_DIR "/tessly.rc"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(record.readAll());
    for (const char* line : {" FILEVERSION 0,3,0,0", " PRODUCTVERSION 0,3,0,0",
                             "VALUE \"ProductName\", \"Tessly ver0.30\"", "VALUE \"Comments\", \"Tessly ver0.30\"",
                             "VALUE \"InternalName\", \"Tessly\"", "VALUE \"FileVersion\", \"0.03\"",
                             "VALUE \"ProductVersion\", \"0.03\"", "VALUE \"Translation\", 0x411, 1200"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(text.contains(QString::fromLatin1(line)));
    }
    EXPECT_STREQ(tessly::kApplicationVersion, "0.03");
}
