// SPDX-License-Identifier: MIT
#pragma once

#include "processing/DecodeProtocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessly {

/// The decoder's end of its channel to the window: a descriptor, or on Windows a pipe's handle.
using DecoderChannel = std::intptr_t;

/// Where a decoder finds its channel: descriptor 3, or on Windows the handle its command line names.
/// Nothing when it was started without one.
[[nodiscard]] std::optional<DecoderChannel> decoderChannel(int argc, char* argv[]);

/// What the window sends a decoder: the picture file as a descriptor open for reading, and on Linux the shared
/// block the picture is to be decoded into, of no size until the window hears the picture's.
struct DecoderJob {
    int file = -1;
    int block = -1;
};

/// Waits for the window's File message on `channel`; nothing when the window is gone or sent anything else.
[[nodiscard]] std::optional<DecoderJob> receiveDecoderJob(DecoderChannel channel);

/// Sends one message on `channel`; false when it could not be sent whole.
bool sendDecodeMessage(DecoderChannel channel, const DecodeMessage& message);

/// Waits for the next message on `channel`; nothing when the other side is gone or the message is not one.
[[nodiscard]] std::optional<DecodeMessage> receiveDecodeMessage(DecoderChannel channel);

/// Maps the shared block of `bytes` that `go`, the window's answer to the size, readies: the job's on Linux,
/// the mapping `go` passes on Windows. nullptr when it cannot be mapped.
[[nodiscard]] void* mapDecoderBlock(const DecoderJob& job, const DecodeMessage& go, std::size_t bytes);

} // namespace tessly
