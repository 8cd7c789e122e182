// SPDX-License-Identifier: MIT
#include "surfaces/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace tessly {

namespace {

std::size_t pageBytes() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

std::size_t wholePages(std::size_t bytes)
{
    const std::size_t page = pageBytes();
    return (bytes + page - 1) / page * page;
}

// Blocks from this size on are made resident, and freed, by several threads: clearing and freeing pages is
// the system's work, and it does it on as many cores as ask at once. Below it, starting the threads costs
// more than it saves.
constexpr std::size_t kSharedClearingBytes = std::size_t{8} << 20;
// Measured: four threads take a quarter of one's time; more gain nothing on a machine that is busy already.
constexpr unsigned kMaxClearingThreads = 4;

// Makes the pages of [start, start + bytes) resident, as a first write would, without changing them.
void makeResident(char* start, std::size_t bytes)
{
#if defined(MADV_POPULATE_WRITE)
    if (madvise(start, bytes, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    // Older systems: one write to each page. A fresh anonymous page reads as zero, so writing zero keeps it.
    const std::size_t page = pageBytes();
    for (std::size_t at = 0; at < bytes; at += page)
        *static_cast<volatile char*>(start + at) = 0;
}

// Runs `work` over [start, start + bytes) in parts of whole pages, on a few threads for a large block. Every
// thread is joined before it returns, so the caller sees the work done whole, as from one call.
template <typename Work>
void onParts(char* start, std::size_t bytes, Work work)
{
    const unsigned threads
        = bytes < kSharedClearingBytes ? 1 : std::clamp(std::thread::hardware_concurrency(), 1U, kMaxClearingThreads);
    const std::size_t pages = bytes / pageBytes();
    std::vector<std::thread> helpers;
    for (unsigned part = 1; part < threads; ++part) {
        const std::size_t first = pages * part / threads * pageBytes();
        const std::size_t end = pages * (part + 1) / threads * pageBytes();
        try {
            helpers.emplace_back(work, start + first, end - first);
        } catch (const std::system_error&) {
            work(start + first, end - first);
        }
    }
    work(start, pages / threads * pageBytes());
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

void* mapPages(std::size_t requested)
{
    const std::size_t bytes = wholePages(requested);
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    onParts(static_cast<char*>(mapped), bytes, makeResident);
    return mapped;
}

void unmapPages(void* start, std::size_t bytes)
{
    // Dropping the pages first lets several cores free them; the unmapping itself is done by one.
    onParts(static_cast<char*>(start), wholePages(bytes),
            [](char* part, std::size_t partBytes) { madvise(part, partBytes, MADV_DONTNEED); });
    munmap(start, wholePages(bytes));
}

bool pagesAvailable(std::size_t bytes)
{
    void* start = mmap(nullptr, wholePages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return false;
    // Nothing was made resident, so there is nothing to free first.
    munmap(start, wholePages(bytes));
    return true;
}

} // namespace tessly
