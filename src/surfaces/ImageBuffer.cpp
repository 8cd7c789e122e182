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

} // namespace

QImage allocateImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    if (allocationRefused())
        return {};
    const std::size_t bytesPerLine = std::size_t(width) * sizeof(std::uint32_t);
    if (std::size_t(height) > (std::numeric_limits<std::size_t>::max() - 2 * kLargePageBytes) / bytesPerLine)
        return {};
    const std::size_t bytes = bytesPerLine * std::size_t(height);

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

} // namespace tessly
