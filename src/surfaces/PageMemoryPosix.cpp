// SPDX-License-Identifier: MIT
#include "surfaces/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tessly {

namespace {

std::size_t wholePages(std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

void* mapPages(std::size_t requested)
{
    // Only the small pages the block reaches: its last large page, when cut, is not held whole.
    const std::size_t bytes = wholePages(requested);
    // One large page more than asked, so that an aligned block fits; the ends are given back at once.
    void* raw = mmap(nullptr, bytes + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    // Stepped as bytes from the mapping itself rather than rebuilt from an integer address.
    auto* const begin = static_cast<char*>(raw);
    const std::size_t past = reinterpret_cast<std::uintptr_t>(raw) % kLargePageBytes;
    const std::size_t lead = past == 0 ? 0 : kLargePageBytes - past;
    char* const aligned = begin + lead;
    if (lead > 0)
        munmap(begin, lead);
    if (kLargePageBytes > lead)
        munmap(aligned + bytes, kLargePageBytes - lead);
#if defined(MADV_HUGEPAGE)
    madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
    return aligned;
}

void unmapPages(void* start, std::size_t bytes) { munmap(start, wholePages(bytes)); }

} // namespace tessly
