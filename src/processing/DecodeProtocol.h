// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tessly {

/// The messages between the window and its picture decoder (tessly-decode), each of kDecodeMessageBytes:
/// the version, a kind letter, a refusal kind (0 unless the kind is Refused), a zero byte, then the width, the
/// height and a handle, each four bytes little-endian. The handle is the Windows handle that File and Go
/// pass to the decoder (the file, the shared block), 0 elsewhere and in what the decoder sends. The decoder says the
/// picture's upright size once, before it decodes; the window answers Go when the shared block of that size is ready;
/// the decoder ends with Done and the same size, or with Refused.
inline constexpr std::uint8_t kDecodeProtocolVersion = 1;
inline constexpr std::size_t kDecodeMessageBytes = 16;

enum class DecodeKind : std::uint8_t {
    File = 'F',    ///< window → decoder, carrying the picture file's and the shared block's descriptors
    Size = 'S',    ///< decoder → window
    Go = 'G',      ///< window → decoder
    Done = 'D',    ///< decoder → window
    Refused = 'R', ///< decoder → window
};

/// Why the decoder refused a file: the kinds LoadPicture() tells apart.
enum class DecodeRefusal : std::uint8_t {
    NotAPicture = 1,
    TooLarge = 2,
    OutOfMemory = 3,
    Damaged = 4,
};

struct DecodeMessage {
    DecodeKind kind = DecodeKind::Refused;
    DecodeRefusal refusal = DecodeRefusal::Damaged;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t handle = 0;
};

using DecodeMessageBytes = std::array<std::byte, kDecodeMessageBytes>;

[[nodiscard]] DecodeMessageBytes encodeDecodeMessage(const DecodeMessage& message);

/// The message in `bytes`, or nothing when they are not exactly one well-formed message of this version.
[[nodiscard]] std::optional<DecodeMessage> decodeDecodeMessage(std::span<const std::byte> bytes);

/// The window's side of one decoding, fed every message the decoder sends, each as it came (a short read
/// included). Nothing the decoder sends can take it anywhere but the states below; once it is Broken, Refused
/// or Done it stays there.
class DecodeReplies {
public:
    enum class State {
        WaitingForSize, ///< nothing yet
        WaitingForDone, ///< a size came; the window makes the block and says Go
        Done,           ///< the picture is in the block, of the size that came
        Refused,        ///< the decoder refused the file, for refusal()
        Broken,         ///< anything else: the file is refused as damaged
    };

    /// Takes one message; returns the new state.
    State take(std::span<const std::byte> message);

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] DecodeRefusal refusal() const { return refusal_; }
    /// The size that came with Size: sides from 1 up to the loader's limits.
    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }

private:
    State state_ = State::WaitingForSize;
    DecodeRefusal refusal_ = DecodeRefusal::Damaged;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

/// The time the window gives the decoder once it has said the size: 2 s and 1 s for every 10 megapixels.
[[nodiscard]] int decodeDeadlineMilliseconds(std::uint32_t width, std::uint32_t height);

/// The time a decoder has to read a file's header and say its size.
inline constexpr int kDecodeHeaderMilliseconds = 2000;

} // namespace tessly
