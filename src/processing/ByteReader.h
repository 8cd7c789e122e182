// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>

namespace tessly {

/// Unsigned numbers at byte offsets of a block of bytes (a file's header, a font table, an Exif block), in the
/// block's own byte order. Every read is checked against the block's end: what does not lie wholly inside
/// gives nothing. A view: the bytes must outlive it.
class ByteReader {
public:
    enum class Order { BigEndian, LittleEndian };

    ByteReader(QByteArrayView bytes, Order order)
        : bytes_(bytes)
        , order_(order)
    {
    }

    /// Whether the `length` bytes from `at` lie inside the block.
    [[nodiscard]] bool has(qint64 at, qint64 length) const
    {
        return at >= 0 && length >= 0 && at <= bytes_.size() && length <= bytes_.size() - at;
    }

    /// The number of `size` bytes (1 to 4) at `at`, or nothing.
    [[nodiscard]] std::optional<quint32> number(qint64 at, int size) const
    {
        Q_ASSERT(size >= 1 && size <= 4);
        if (!has(at, size))
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const qint64 byte = at + (order_ == Order::BigEndian ? i : size - 1 - i);
            value = value << 8 | quint32(uchar(bytes_[byte]));
        }
        return value;
    }

    /// `Count` 16-bit numbers one after another from `at`, or nothing unless all of them lie inside.
    template <std::size_t Count>
    [[nodiscard]] std::optional<std::array<quint32, Count>> u16s(qint64 at) const
    {
        if (!has(at, qint64{2} * qint64{Count}))
            return std::nullopt;
        std::array<quint32, Count> values{};
        for (std::size_t i = 0; i < Count; ++i)
            values[i] = number(at + qint64{2} * qint64(i), 2).value_or(0);
        return values;
    }

    /// The `length` bytes from `at`, or nothing.
    [[nodiscard]] std::optional<QByteArrayView> bytes(qint64 at, qint64 length) const
    {
        if (!has(at, length))
            return std::nullopt;
        return bytes_.sliced(at, length);
    }

private:
    QByteArrayView bytes_;
    Order order_;
};

} // namespace tessly
