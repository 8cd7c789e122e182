// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DecoderChannel.h"

#include <cstdint>

namespace tessly {

/// Locks the picture decoder's process in before it is given a file. On Linux it can no longer gain
/// privileges, open anything by name, make a socket or a process, start another program, or write anywhere
/// but to `channel`, the socket it was started with, and it leaves no core file: only the calls that reading
/// the file it is sent and decoding it need are left, and any other one ends the process. On Windows the
/// window starts it locked in (a job and a restricted token); here it checks that it is. False when any part
/// of it could not be done: the decoder then must not decode.
[[nodiscard]] bool lockDownDecoder(DecoderChannel channel);

/// Lowers the decoder's limits to what a picture of `width` × `height` needs: its address space and the
/// processor time of the window's deadline for it, both for good (on Windows the window's job sets them).
/// False when they could not be set.
[[nodiscard]] bool limitDecoderTo(std::uint32_t width, std::uint32_t height);

} // namespace tessly
