// SPDX-License-Identifier: MIT
#include "surfaces/PageMemory.h"

#include <windows.h>

namespace tessly {

// VirtualAlloc hands out blocks aligned to the allocation granularity (64 KiB) and committed pages that
// read as zero. Large pages would need the lock-pages privilege, which a desktop user does not have, so
// ordinary pages are used; going round the heap still returns a released picture to the system at once.
void* mapPages(std::size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

// Committed pages read as zero until written; writing zero back makes each resident.
bool makeResident(void* start, std::size_t bytes)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    for (std::size_t at = 0; at < bytes; at += system.dwPageSize) {
        volatile char* byte = static_cast<char*>(start) + at;
        *byte = *byte;
    }
    return true;
}

void unmapPages(void* start, std::size_t /*bytes*/)
{
    // MEM_RELEASE frees the whole reservation and needs a size of 0.
    VirtualFree(start, 0, MEM_RELEASE);
}

// A commit is charged against the system's commit limit but makes no page resident until it is written.
bool pagesAvailable(std::size_t bytes)
{
    void* start = mapPages(bytes);
    if (!start)
        return false;
    unmapPages(start, bytes);
    return true;
}

} // namespace tessly
