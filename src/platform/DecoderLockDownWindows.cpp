// SPDX-License-Identifier: MIT
#include "platform/DecoderLockDown.h"

#include <windows.h>

namespace tessly {

// The window starts the decoder locked in: in a job that ends it with the window, lets it start no process
// and limits its memory, under a restricted token of low integrity. Here it only checks that it runs in a
// job, which a decoder started any other way does not.
bool lockDownDecoder(DecoderChannel)
{
    // A crash ends the process without a dialog, and the window refuses the file.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    BOOL inJob = FALSE;
    return IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) && inJob;
}

bool limitDecoderTo(std::uint32_t, std::uint32_t) { return true; }

} // namespace tessly
