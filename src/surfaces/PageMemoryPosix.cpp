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
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    if (aligned > begin)
        munmap(raw, aligned - begin);
    const std::uintptr_t end = begin + bytes + kLargePageBytes;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void unmapPages(void* start, std::size_t bytes) { munmap(start, wholePages(bytes)); }

} // namespace tessly
