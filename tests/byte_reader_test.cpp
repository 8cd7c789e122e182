// SPDX-License-Identifier: MIT
#include "processing/ByteReader.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <limits>

namespace tessly {
namespace {

// Checks numeric and raw reads from a five-byte block in both byte orders, and that a read
// reaching outside the block gives an empty optional instead of a partial value. The expected
// numbers follow from these five bytes, so changing one of them changes the expectations in both
// tests.
const QByteArray kBytes = QByteArray::fromHex("0102a0ff7f");

TEST(ByteReader, ReadsEitherByteOrder)
{
    const ByteReader big(kBytes, ByteReader::Order::BigEndian);
    const ByteReader little(kBytes, ByteReader::Order::LittleEndian);
    EXPECT_EQ(big.number(0, 1), 0x01u);
    EXPECT_EQ(big.number(0, 2), 0x0102u);
    EXPECT_EQ(little.number(0, 2), 0x0201u);
    EXPECT_EQ(big.number(1, 4), 0x02a0ff7fu);
    // Bytes 1 to 4 are 02 a0 ff 7f; taken from last to first they give 0x7fffa002.
    EXPECT_EQ(little.number(1, 4), 0x7fffa002u);
    EXPECT_EQ(little.number(2, 3), 0x7fffa0u);
    EXPECT_EQ(big.u16s<2>(1), (std::array<quint32, 2>{0x02a0, 0xff7f}));
    EXPECT_EQ(little.u16s<2>(0), (std::array<quint32, 2>{0x0201, 0xffa0}));
    EXPECT_EQ(big.bytes(3, 2), QByteArrayView(kBytes).sliced(3, 2));
}

// Nothing that reaches past either end is read, however far the offset lies.
TEST(ByteReader, GivesNothingOutsideTheBlock)
{
    const ByteReader reader(kBytes, ByteReader::Order::BigEndian);
    constexpr qint64 kFar = std::numeric_limits<qint64>::max();
    // {4, 2} starts inside and ends one byte too far. For kFar - 1 the offset plus 4 exceeds
    // qint64, so the bounds check cannot rest on that sum.
    for (const auto& [at, size] : {std::pair<qint64, int>{4, 2}, {5, 1}, {2, 4}, {-1, 2}, {kFar, 1}, {kFar - 1, 4}}) {
        SCOPED_TRACE(::testing::Message() << size << " bytes at " << at);
        EXPECT_EQ(reader.number(at, size), std::nullopt);
        EXPECT_FALSE(reader.bytes(at, size).has_value());
    }
    EXPECT_EQ(reader.u16s<3>(0), std::nullopt);
    // Two 16-bit numbers from offset 2 need bytes 2 to 5, and the last byte is number 4.
    EXPECT_EQ(reader.u16s<2>(2), std::nullopt);
    EXPECT_FALSE(reader.bytes(0, -1).has_value());
    // An empty range at the very end is valid, since 5 + 0 is still the block's size.
    EXPECT_TRUE(reader.bytes(5, 0).has_value());
    EXPECT_EQ(ByteReader(QByteArrayView(), ByteReader::Order::LittleEndian).number(0, 1), std::nullopt);
}

} // namespace
} // namespace tessly
