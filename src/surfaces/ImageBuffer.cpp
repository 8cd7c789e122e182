#include "surfaces/ImageBuffer.h"
#include "surfaces/ImageBufferTesting.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace tessly {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Allocations still to fail on purpose (tests only; the program never sets it).
int injectedFailures = 0;

struct Block {
    void* start;
    std::size_t bytes;
    bool mapped;
};

void releaseBlock(void* info)
{
    auto* block = static_cast<Block*>(info);
#if defined(Q_OS_LINUX)
    if (block->mapped)
        munmap(block->start, block->bytes);
    else
#endif
        std::free(block->start);
    delete block;
}

#if defined(Q_OS_LINUX)
// Large blocks are mapped directly, aligned to a huge page and asking for huge pages. Going round the
// allocator also means a freed picture goes back to the system at once instead of staying in the heap.
void* mapBlock(std::size_t bytes)
{
    void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > begin)
        munmap(raw, aligned - begin);
    const std::uintptr_t end = begin + bytes + kHugePage;
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}
#endif

} // namespace

QImage allocateImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    if (injectedFailures > 0) {
        --injectedFailures;
        return {};
    }
    const std::size_t bytesPerLine = std::size_t(width) * sizeof(std::uint32_t);
    if (std::size_t(height) > (std::numeric_limits<std::size_t>::max() - 2 * kHugePage) / bytesPerLine)
        return {};
    const std::size_t bytes = bytesPerLine * std::size_t(height);

    Block block{nullptr, bytes, false};
#if defined(Q_OS_LINUX)
    if (bytes >= kHugePage) {
        block.bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        block.start = mapBlock(block.bytes);
        block.mapped = block.start != nullptr;
    }
#endif
    if (!block.start)
        block.start = std::malloc(bytes);
    if (!block.start)
        return {};
    return QImage(static_cast<uchar*>(block.start), width, height, qsizetype(bytesPerLine), QImage::Format_RGB32,
                  releaseBlock, new Block(block));
}

QImage copyImage(const QImage& image)
{
    Q_ASSERT(image.format() == QImage::Format_RGB32);
    QImage copy = allocateImage(image.width(), image.height());
    if (copy.isNull())
        return copy;
    const auto rowBytes = std::size_t(image.width()) * sizeof(std::uint32_t);
    if (image.bytesPerLine() == copy.bytesPerLine()) {
        std::memcpy(copy.bits(), image.constBits(), rowBytes * std::size_t(image.height()));
    } else {
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(copy.scanLine(y), image.constScanLine(y), rowBytes);
    }
    return copy;
}

} // namespace tessly

namespace tessly::testing {

void failNextImageAllocations(int count) { injectedFailures = count; }

} // namespace tessly::testing
