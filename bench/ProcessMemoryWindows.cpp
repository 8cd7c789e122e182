// SPDX-License-Identifier: MIT
#include "ProcessMemory.h"

#include <windows.h>
// psapi.h needs the types of windows.h first.
#include <psapi.h>

namespace tessly::bench {

namespace {

bool counters(PROCESS_MEMORY_COUNTERS& out)
{
    out = {};
    out.cb = sizeof(out);
    return GetProcessMemoryInfo(GetCurrentProcess(), &out, sizeof(out)) != 0;
}

} // namespace

// The working set is what Windows keeps resident for the process, its peak the high-water mark.
std::uint64_t peakResidentBytes()
{
    PROCESS_MEMORY_COUNTERS memory;
    return counters(memory) ? static_cast<std::uint64_t>(memory.PeakWorkingSetSize) : 0;
}

std::uint64_t residentBytes()
{
    PROCESS_MEMORY_COUNTERS memory;
    return counters(memory) ? static_cast<std::uint64_t>(memory.WorkingSetSize) : 0;
}

} // namespace tessly::bench
