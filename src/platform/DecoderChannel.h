// SPDX-License-Identifier: MIT
#pragma once

#include "processing/DecodeProtocol.h"

#include <optional>

namespace tessly {

/// The decoder's end of its channel to the window: the descriptor it is started with.
inline constexpr int kDecoderChannel = 3;

/// What the window sends a decoder: the picture file, open for reading, and the shared block the picture is
/// to be decoded into, of no size until the window hears the picture's.
struct DecoderJob {
    int file = -1;
    int block = -1;
};

/// Waits for the window's File message on `channel`; nothing when the window is gone or sent anything else.
[[nodiscard]] std::optional<DecoderJob> receiveDecoderJob(int channel);

/// Sends one message on `channel`; false when it could not be sent whole.
bool sendDecodeMessage(int channel, const DecodeMessage& message);

/// Waits for the next message on `channel`; nothing when the other side is gone or the message is not one.
[[nodiscard]] std::optional<DecodeMessage> receiveDecodeMessage(int channel);

} // namespace tessly
