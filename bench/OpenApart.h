// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace tessly::bench {

/// One first 開く's read of `photo` in a fresh process: through a decoder process that was started a second
/// before (`apart`), or in this process with the loader alone, as the window read files before it had
/// decoders. Prints "open" (ms), "touch" (ms: every page of the picture read once after), "memory.baseline" and
/// "memory.peak" of this process, and, apart, the waiting decoder's resident memory as "decoder.resident". 0 when the
/// photo was read whole.
[[nodiscard]] int runOpenApart(const QString& photo, bool apart);

} // namespace tessly::bench
