// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <array>
#include <optional>
#include <vector>

namespace tessly::test {

// Reading back what a JPEG file holds, to check what the writer and the window wrote.

/// ITU-T T.81 Annex K, Tables K.1 and K.2, in natural (row-major) order.
extern const std::array<int, 64> kLuminanceTable;
extern const std::array<int, 64> kChrominanceTable;

/// The IJG quality scaling of a base table, limited to 8-bit values as a baseline file needs.
[[nodiscard]] std::array<int, 64> scaledTable(const std::array<int, 64>& base, int quality);

namespace markers {
enum Marker : int {
    SOI = 0xD8,
    EOI = 0xD9,
    SOF0 = 0xC0,
    DHT = 0xC4,
    DQT = 0xDB,
    SOS = 0xDA,
    APP0 = 0xE0,
};
} // namespace markers

struct Segment {
    int marker;
    QByteArray payload; // without the length field
};

[[nodiscard]] int byteAt(const QByteArray& bytes, qsizetype at);

/// The file's marker segments in order, SOI and EOI included, entropy-coded data skipped; empty when
/// the file is not a well-formed JPEG ending in EOI.
[[nodiscard]] std::vector<Segment> segmentsOf(const QByteArray& file);

/// The quantisation tables of all DQT segments by table id, in natural order; 8-bit precision only.
[[nodiscard]] std::optional<std::array<std::array<int, 64>, 4>> quantTablesOf(const std::vector<Segment>& segments,
                                                                              std::vector<int>& idsSeen);

} // namespace tessly::test
