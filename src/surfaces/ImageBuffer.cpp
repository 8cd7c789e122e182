#include "surfaces/ImageBuffer.h"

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

void releaseBlock(void* block) { std::free(block); }

} // namespace

QImage allocateImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t bytesPerLine = std::size_t(width) * sizeof(std::uint32_t);
    if (std::size_t(height) > (std::numeric_limits<std::size_t>::max() - kHugePage) / bytesPerLine)
        return {};
    const std::size_t bytes = bytesPerLine * std::size_t(height);
    // Small images gain nothing from huge pages; keep their alignment ordinary.
    const std::size_t alignment = bytes >= kHugePage ? kHugePage : 64;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded);
    if (!block)
        return {};
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (alignment == kHugePage)
        madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return QImage(static_cast<uchar*>(block), width, height, qsizetype(bytesPerLine), QImage::Format_RGB32,
                  releaseBlock, block);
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
