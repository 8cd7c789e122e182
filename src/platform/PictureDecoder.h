// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/StdPicture.h"

#include <QString>

namespace tessly {

/// LoadPicture() of `fileName`, done in a decoder process of its own (tessly-decode beside the program):
/// a process locked in before it reads the file, started for this one file and never used again, whose
/// memory has held no other picture. The picture comes back in the memory it was decoded into, shared with
/// this process. Everything the decoder sends is checked; a decoder that dies, says anything out of turn, or
/// takes longer than the size it said allows (decodeDeadlineMilliseconds()) is ended and the file refused
/// with CommandError. Throws OutOfMemoryError when the picture's memory cannot be had, here or there.
[[nodiscard]] StdPicture decodePictureApart(const QString& fileName);

/// Starts the decoder that the next file will be given, so that it has loaded its readers by then. Does
/// nothing when one is waiting already.
void prepareDecoder();

/// The decoder program to start; by default tessly-decode beside the running program. A decoder that is
/// waiting already is ended.
void setDecoderProgram(const QString& path);

} // namespace tessly
