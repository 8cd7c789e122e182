// SPDX-License-Identifier: MIT
#include "surfaces/ImageBuffer.h"

#include "surfaces/AllocationGate.h"
#include "surfaces/PageMemory.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace tessly {

namespace {

struct Block {
    void* start;
    std::size_t bytes;
    bool mapped;
};

void releaseBlock(void* info)
{
    auto* block = static_cast<Block*>(info);
    if (block->mapped)
        unmapPages(block->start, block->bytes);
    else
        std::free(block->start);
    delete block;
}

// The bytes of a width × height RGB32 block, or 0 when it cannot be had: a size not positive, one too large to
// count, or one the allocation gate refuses.
std::size_t blockBytes(int width, int height)
{
    if (width <= 0 || height <= 0 || allocationRefused())
        return 0;
    const std::size_t bytesPerLine = std::size_t(width) * sizeof(std::uint32_t);
    if (std::size_t(height) > (std::numeric_limits<std::size_t>::max() - 2 * kLargePageBytes) / bytesPerLine)
        return 0;
    return bytesPerLine * std::size_t(height);
}

} // namespace

QImage allocateImage(int width, int height)
{
    const std::size_t bytes = blockBytes(width, height);
    if (bytes == 0)
        return {};
    const std::size_t bytesPerLine = std::size_t(width) * sizeof(std::uint32_t);

    // Large blocks go round the heap, so that a released picture goes back to the system at once.
    Block block{nullptr, bytes, false};
    if (bytes >= kLargePageBytes) {
        block.start = mapPages(bytes);
        block.mapped = block.start != nullptr;
    }
    if (!block.start)
        block.start = std::malloc(bytes);
    if (!block.start)
        return {};
    return QImage(static_cast<uchar*>(block.start), width, height, qsizetype(bytesPerLine), QImage::Format_RGB32,
                  releaseBlock, new Block(block));
}

bool imageFits(int width, int height)
{
    const std::size_t bytes = blockBytes(width, height);
    if (bytes == 0)
        return false;
    if (bytes >= kLargePageBytes)
        return pagesAvailable(bytes);
    void* small = std::malloc(bytes);
    std::free(small);
    return small != nullptr;
}

} // namespace tessly
