// SPDX-License-Identifier: MIT
#include "surfaces/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// Asked once, as the program starts: the C library reads the number from a file, which a process that
// has locked itself in can no longer open.
const unsigned kCores = std::thread::hardware_concurrency();

// Makes the pages of [start, start + bytes) resident, as a first write would, without changing them. False
// when the memory cannot be had.
bool populate(char* start, std::size_t bytes)
{
#if defined(MADV_POPULATE_WRITE)
    if (madvise(start, bytes, MADV_POPULATE_WRITE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
#endif
    // Older systems: read and write back one byte of each page, which keeps what it holds.
    const std::size_t page = pageBytes();
    for (std::size_t at = 0; at < bytes; at += page) {
        volatile char* byte = start + at;
        *byte = *byte;
    }
    return true;
}

// Runs `work` over [start, start + bytes) in parts of whole pages, on a few threads for a large block. Every
// thread is joined before it returns, so the caller sees the work done whole, as from one call.
template <typename Work>
void onParts(char* start, std::size_t bytes, Work work)
{
    const unsigned threads = bytes < kSharedClearingBytes ? 1 : std::clamp(kCores, 1U, kMaxClearingThreads);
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
    onParts(static_cast<char*>(mapped), bytes, populate);
    return mapped;
}

bool makeResident(void* start, std::size_t bytes)
{
    std::atomic<bool> resident = true;
    onParts(static_cast<char*>(start), wholePages(bytes), [&resident](char* part, std::size_t partBytes) {
        if (!populate(part, partBytes))
            resident = false;
    });
    return resident;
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
