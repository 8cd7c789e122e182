// SPDX-License-Identifier: MIT
#include "processing/DecodeProtocol.h"

#include "processing/PictureLimits.h"

namespace tessly {

namespace {

// Lowest byte first whatever the machine's own byte order: 258 (0x102) is written as 02 01 00 00.
// The four bytes from `at` must lie inside the message.
void putWord(DecodeMessageBytes& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = std::byte((value >> (8 * i)) & 0xffu);
}

// The reverse of putWord(). It checks no bounds, so decodeDecodeMessage() tests the length before
// calling it.
std::uint32_t wordAt(std::span<const std::byte> bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(bytes[at + i]) << (8 * i);
    return value;
}

bool knownKind(std::uint8_t kind)
{
    // The enum has a fixed underlying type, so casting any byte to it is defined; an unlisted
    // value matches no case and falls through to false.
    switch (DecodeKind(kind)) {
    case DecodeKind::File:
    case DecodeKind::Size:
    case DecodeKind::Go:
    case DecodeKind::Done:
    case DecodeKind::Refused:
        return true;
    }
    return false;
}

bool sizeWithinLimits(std::uint32_t width, std::uint32_t height)
{
    return width >= 1 && height >= 1 && !exceedsPictureLimits(width, height);
}

} // namespace

DecodeMessageBytes encodeDecodeMessage(const DecodeMessage& message)
{
    // Zeroed first, which leaves byte 3 at the zero that decodeDecodeMessage() insists on.
    DecodeMessageBytes bytes{};
    bytes[0] = std::byte{kDecodeProtocolVersion};
    bytes[1] = std::byte(message.kind);
    // A message's refusal defaults to Damaged (4) whatever its kind, and the reader rejects a
    // non-zero byte here unless the kind is Refused.
    bytes[2] = message.kind == DecodeKind::Refused ? std::byte(message.refusal) : std::byte{0};
    putWord(bytes, 4, message.width);
    putWord(bytes, 8, message.height);
    putWord(bytes, 12, message.handle);
    return bytes;
}

std::optional<DecodeMessage> decodeDecodeMessage(std::span<const std::byte> bytes)
{
    // The length is tested first, as the later tests and wordAt() index into the bytes.
    if (bytes.size() != kDecodeMessageBytes || bytes[0] != std::byte{kDecodeProtocolVersion}
        || !knownKind(std::uint8_t(bytes[1])) || bytes[3] != std::byte{0})
        return std::nullopt;
    DecodeMessage message;
    message.kind = DecodeKind(bytes[1]);
    const auto refusal = std::uint8_t(bytes[2]);
    if (message.kind == DecodeKind::Refused) {
        // A range test suffices because the refusal values run from 1 to 4 without a gap.
        if (refusal < std::uint8_t(DecodeRefusal::NotAPicture) || refusal > std::uint8_t(DecodeRefusal::Damaged))
            return std::nullopt;
        message.refusal = DecodeRefusal(refusal);
    } else if (refusal != 0) {
        return std::nullopt;
    }
    message.width = wordAt(bytes, 4);
    message.height = wordAt(bytes, 8);
    message.handle = wordAt(bytes, 12);
    return message;
}

DecodeReplies::State DecodeReplies::take(std::span<const std::byte> bytes)
{
    if (state_ != State::WaitingForSize && state_ != State::WaitingForDone)
        return state_;
    const std::optional<DecodeMessage> message = decodeDecodeMessage(bytes);
    // The decoder passes no handle.
    if (!message || message->handle != 0) {
        state_ = State::Broken;
        return state_;
    }
    switch (message->kind) {
    case DecodeKind::Refused:
        refusal_ = message->refusal;
        state_ = State::Refused;
        break;
    case DecodeKind::Size:
        // A second Size ends in Broken, so the size stays fixed once accepted.
        if (state_ == State::WaitingForSize && sizeWithinLimits(message->width, message->height)) {
            width_ = message->width;
            height_ = message->height;
            state_ = State::WaitingForDone;
        } else {
            state_ = State::Broken;
        }
        break;
    case DecodeKind::Done:
        // The state is tested as well as the size: a Done of 0 by 0 sent first would match the
        // initial width_ and height_.
        state_ = state_ == State::WaitingForDone && message->width == width_ && message->height == height_
                     ? State::Done
                     : State::Broken;
        break;
    case DecodeKind::File:
    case DecodeKind::Go:
        state_ = State::Broken;
        break;
    }
    return state_;
}

int decodeDeadlineMilliseconds(std::uint32_t width, std::uint32_t height)
{
    // Widened before multiplying, as the product of two 32-bit sides can exceed 32 bits. 4000 by
    // 3000 is 12,000,000 pixels, giving 2000 + 1200 = 3200 ms.
    const std::int64_t pixels = std::int64_t{width} * std::int64_t{height};
    return int(2000 + pixels / 10'000);
}

} // namespace tessly
