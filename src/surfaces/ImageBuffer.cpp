// SPDX-License-Identifier: MIT
#include "surfaces/ImageBuffer.h"
#include "surfaces/ImageBufferTesting.h"
#include "surfaces/PageMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tessly {

namespace {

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
    if (block->mapped)
        unmapPages(block->start, block->bytes);
    else
        std::free(block->start);
    delete block;
}

// The bytes of a width × height RGB32 block, or 0 when it cannot be had: a size not positive, one too large to
// count, or a failure asked for by a test.
std::size_t blockBytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (injectedFailures > 0) {
        --injectedFailures;
        return 0;
    }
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
