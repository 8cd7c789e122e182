// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace tessly {

/// Locks the picture decoder's process in before it is given a file: it can no longer gain privileges, open
/// anything by name, make a socket or a process, start another program, or write anywhere but to `channel`,
/// the socket it was started with, and it leaves no core file. Only the calls that reading the file it is
/// sent and decoding it need are left; any other one ends the process. False when any part of it could not
/// be done: the decoder then must not decode.
[[nodiscard]] bool lockDownDecoder(int channel);

/// Lowers the decoder's limits to what a picture of `width` × `height` needs: its address space and the
/// processor time of the window's deadline for it, both for good. False when they could not be set.
[[nodiscard]] bool limitDecoderTo(std::uint32_t width, std::uint32_t height);

} // namespace tessly
