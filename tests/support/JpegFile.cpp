// SPDX-License-Identifier: MIT
#include "support/JpegFile.h"

#include <algorithm>
#include <cstdint>

namespace tessly::test {

using namespace markers;

namespace {

// DQT stores its 64 values in zigzag order; entry i is the natural index of the i-th value.
constexpr std::array<int, 64> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

} // namespace

// Row-major like the result of quantTablesOf(), so a scaled base table compares with a file's
// table entry by entry.
const std::array<int, 64> kLuminanceTable = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
};
const std::array<int, 64> kChrominanceTable = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Quality 50 gives scale 100 and leaves the table as it is; 25 gives 200, so 16 becomes 32; 95
// gives 10, so 16 becomes (160 + 50) / 100 = 2. At 100 the scale is 0, and the lower limit turns
// every entry into 1.
std::array<int, 64> scaledTable(const std::array<int, 64>& base, int quality)
{
    // Keeps a quality of 0 from dividing by zero below.
    quality = std::clamp(quality, 1, 100);
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> out{};
    for (int i = 0; i < 64; ++i)
        out[i] = std::clamp((base[i] * scale + 50) / 100, 1, 255);
    return out;
}

// The cast matters where char is signed: 0xFF would otherwise come back as −1 and match no marker.
int byteAt(const QByteArray& bytes, qsizetype at) { return static_cast<std::uint8_t>(bytes.at(at)); }

// Walks from marker to marker by the length fields. Every way out but a final EOI returns an empty
// list, so a caller never gets part of a file's segments.
std::vector<Segment> segmentsOf(const QByteArray& file)
{
    const qsizetype size = file.size();
    if (size < 4 || byteAt(file, 0) != 0xFF || byteAt(file, 1) != SOI)
        return {};
    std::vector<Segment> segments{{SOI, {}}};
    qsizetype pos = 2;
    while (pos + 1 < size) {
        if (byteAt(file, pos) != 0xFF)
            return {};
        const int marker = byteAt(file, pos + 1);
        pos += 2;
        if (marker == EOI) {
            segments.push_back({EOI, {}});
            // Bytes after EOI make the whole file count as malformed.
            return pos == size ? segments : std::vector<Segment>{};
        }
        if (pos + 2 > size)
            return {};
        // The big-endian length counts its own two bytes but not the marker, hence the minimum of
        // 2 and the payload of length − 2: a DQT with one table says 67 and carries 65.
        const int length = byteAt(file, pos) << 8 | byteAt(file, pos + 1);
        if (length < 2 || pos + length > size)
            return {};
        segments.push_back({marker, file.mid(pos + 2, length - 2)});
        pos += length;
        if (marker == SOS) {
            // The scan runs up to the first 0xFF that is neither a stuffed 0xFF00 nor a restart marker.
            while (pos + 1 < size) {
                const int next = byteAt(file, pos + 1);
                if (byteAt(file, pos) == 0xFF && next != 0x00 && (next < 0xD0 || next > 0xD7))
                    break;
                // The loop stops with pos on the next marker's 0xFF, where the outer loop picks it
                // up, so a file with several scans is read too.
                ++pos;
            }
        }
    }
    return {};
}

// Ids are appended to idsSeen in file order, repeats included, and a later table replaces an
// earlier one of the same id. A table the file lacks stays all zeros, so idsSeen is what tells
// which were defined.
std::optional<std::array<std::array<int, 64>, 4>> quantTablesOf(const std::vector<Segment>& segments,
                                                                std::vector<int>& idsSeen)
{
    std::array<std::array<int, 64>, 4> tables{};
    for (const Segment& s : segments) {
        if (s.marker != DQT)
            continue;
        qsizetype pos = 0;
        // One segment may hold several tables of 65 bytes each: an id byte, then 64 values.
        while (pos < s.payload.size()) {
            const int precision = byteAt(s.payload, pos) >> 4;
            const int id = byteAt(s.payload, pos) & 0x0F;
            if (precision != 0 || id > 3 || pos + 1 + 64 > s.payload.size())
                return std::nullopt;
            // The value at i = 2, for example, belongs at natural index 8, the start of the second
            // row.
            for (int i = 0; i < 64; ++i)
                tables[id][kZigzagToNatural[i]] = byteAt(s.payload, pos + 1 + i);
            idsSeen.push_back(id);
            pos += 65;
        }
    }
    return tables;
}

} // namespace tessly::test
