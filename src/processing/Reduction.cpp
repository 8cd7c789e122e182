// SPDX-License-Identifier: MIT
#include "processing/Reduction.h"

#include "processing/CommandError.h"
#include "processing/Parameters.h"
#include "surfaces/PixelGeometry.h"

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace tessly {

namespace {

// For every target pixel along one axis, the source pixel that the sampling passes leave in it. The counter
// runs exactly as the per-pass loop runs it (same type, same additions, same comparison with the end), so
// rounding quirks such as k = 1.3 overshooting a multiple of 13 carry over; passes that read or write outside
// are skipped, as a read outside gives -1, which a set ignores.
// Every working pixel is set by exactly one pass, the n-th for pixel n, because the n-th counter divided by the
// step lands within half a single-precision unit of n, which the narrowing to float rounds to n, and because
// n < outer / k - frame gives n * k < outer - frame, a read inside the source.
template <typename Counter>
std::vector<int> samplingTable(float end, Counter step, float sourceSize, float targetSize, int targetPixels)
{
    std::vector<int> table(static_cast<std::size_t>(targetPixels), -1);
    for (Counter counter = 0; counter <= end; counter += step) {
        const auto read = static_cast<float>(counter);
        const auto written = static_cast<float>(counter / step);
        if (coordinateInside(read, sourceSize) && coordinateInside(written, targetSize)) {
            int& pixel = table[static_cast<std::size_t>(pixelIndex(written))];
            Q_ASSERT(pixel < 0);
            pixel = pixelIndex(read);
        }
    }
    Q_ASSERT(std::find(table.begin(), table.end(), -1) == table.end());
    return table;
}

// The 75 % working picture, three fifths of the photo, is far larger than the cache and is not read again
// soon: storing around the cache saves reading each of its lines in before overwriting it, a third of
// that reduction's time. The smaller whole-k pictures gain nothing from it (measured), so they store plainly.
inline void storeStreaming(std::uint32_t* to, std::uint32_t word)
{
#if defined(__SSE2__)
    _mm_stream_si32(reinterpret_cast<int*>(to), static_cast<int>(word));
#else
    *to = word;
#endif
}

// The 75 % rows: each target word gathered from its source column, stored around the cache four at a time.
inline void gatherStreaming(const std::uint32_t* in, const int* from, std::uint32_t* out, std::size_t count)
{
    std::size_t x = 0;
#if defined(__SSE2__)
    while (x < count && (reinterpret_cast<std::uintptr_t>(out + x) & 15) != 0) {
        storeStreaming(out + x, in[from[x]] | 0xff000000u);
        ++x;
    }
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i words = _mm_setr_epi32(static_cast<int>(in[from[x]]), static_cast<int>(in[from[x + 1]]),
                                             static_cast<int>(in[from[x + 2]]), static_cast<int>(in[from[x + 3]]));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(words, opaque));
    }
#endif
    for (; x < count; ++x)
        storeStreaming(out + x, in[from[x]] | 0xff000000u);
}

inline void finishStreaming()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

template <int Stride>
void copyStrided(const std::uint32_t* in, std::uint32_t* out, std::size_t count)
{
    for (std::size_t x = 0; x < count; ++x)
        out[x] = in[x * Stride] | 0xff000000u;
}

// GCC's vector code for a stride of 3 shuffles more than it saves: the plain loop is about a third faster.
#if defined(__GNUC__) && !defined(__clang__)
template <>
[[gnu::optimize("no-tree-vectorize")]] void copyStrided<3>(const std::uint32_t* in, std::uint32_t* out,
                                                           std::size_t count)
{
    for (std::size_t x = 0; x < count; ++x)
        out[x] = in[x * 3] | 0xff000000u;
}
#endif

// Passes are separable: a pass writes iff its column and its row both read inside the source, so the pass
// that sets a target pixel is its row's pass crossed with its column's. Every drawable pixel of the target
// gets its one pass (samplingTable()), so the target is not cleared first.
template <typename Counter>
void sample(const PictureBox& source, PictureBox& target, PictureBox::RowWriter& targetRows, Counter step,
            std::uint32_t* scratch)
{
    const float endX = source.Width();
    const float endY = source.Height();
    const DeviceContext targetPixels = target.hDC();
    // A working picture with no whole pixel in one direction has nothing drawable at all.
    if (targetPixels.isNull())
        return;
    Q_ASSERT(targetPixels.width() == pixelExtent(target.ScaleWidth())
             && targetPixels.height() == pixelExtent(target.ScaleHeight()));
    const std::vector<int> columns
        = samplingTable(endX, step, source.ScaleWidth(), target.ScaleWidth(), targetPixels.width());
    const std::vector<int> rows
        = samplingTable(endY, step, source.ScaleHeight(), target.ScaleHeight(), targetPixels.height());
    const std::size_t count = columns.size();
    const int* from = columns.data();

    // Whole k samples at a fixed stride, which the compiler unrolls far better.
    int stride = 0;
    if (count > 0 && from[0] == 0) {
        stride = count > 1 ? from[1] : 1;
        for (std::size_t x = 0; x < count && stride > 0; ++x)
            if (from[x] != static_cast<int>(x) * stride)
                stride = 0;
    }

    const DeviceContext sourcePixels = source.hDC();
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::uint32_t* out = targetRows.pixels(static_cast<int>(y), 0, targetPixels.width());
        const std::uint32_t* in = sourcePixels.row(rows[y], scratch);
        // A read and a set carry the colour through 0x00BBGGRR, which forces the top byte to 0xff.
        if (stride == 2)
            copyStrided<2>(in, out, count);
        else if (stride == 3)
            copyStrided<3>(in, out, count);
        else if (stride == 4)
            copyStrided<4>(in, out, count);
        else
            gatherStreaming(in, from, out, count);
    }
    finishStreaming();
    targetRows.changed(QRect(0, 0, targetPixels.width(), targetPixels.height()));
}

// Room to gather a source row that lies in pieces; none when every row lies in one run, as a picture that
// nothing has drawn on does. Had before the target changes, so that a failure leaves it as it was.
std::vector<std::uint32_t> sourceScratch(const PictureBox& source)
{
    const DeviceContext pixels = source.hDC();
    if (pixels.everyRowInPlace())
        return {};
    try {
        return std::vector<std::uint32_t>(std::size_t(pixels.width()));
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("no memory for a row of the picture");
    }
}

// The sampling sets every drawable pixel, so the new image is not cleared first.
PictureBox::RowWriter resizeTarget(PictureBox& target, float outerWidth, float outerHeight)
{
    std::optional<PictureBox::RowWriter> rows = target.resizeForOverwrite(outerWidth, outerHeight);
    if (!rows)
        throw OutOfMemoryError("no memory for the working picture");
    return std::move(*rows);
}

} // namespace

SizeChoice lookupSizeChoice(double percentage)
{
    const std::optional<WorkingSize> size = workingSizeOf(percentage);
    if (!size)
        return {};
    if (size->divisor == 1.0)
        return {SizeAction::AssignWhole, 0.0};
    return {size->asksFirst ? SizeAction::AskThenReduce : SizeAction::Reduce, size->divisor};
}

void assignWholePicture(const PictureBox& source, PictureBox& target) { target.setPicture(source.Picture()); }

void reduceByPointSampling(const PictureBox& source, PictureBox& target, const SizeChoice& choice)
{
    Q_ASSERT(choice.action == SizeAction::Reduce || choice.action == SizeAction::AskThenReduce);
    const float outerWidth = source.Width();
    const float outerHeight = source.Height();
    if (!choice.doubleCounters()) {
        // For 4, 3 and 2 the step is a 16-bit integer; the counters take the widest type of their start (the
        // integer 0), their end (a single-precision outer size) and the step, which is single precision.
        const auto step = static_cast<std::int16_t>(choice.k);
        std::vector<std::uint32_t> scratch = sourceScratch(source);
        PictureBox::RowWriter rows
            = resizeTarget(target, outerWidth / static_cast<float>(step), outerHeight / static_cast<float>(step));
        sample<float>(source, target, rows, step, scratch.data());
        return;
    }
    // For 1.3 the step is a double, so the counters and the size quotients are double precision; only the
    // size, once divided, is narrowed to the single precision that a box's size is kept in.
    const double step = choice.k;
    std::vector<std::uint32_t> scratch = sourceScratch(source);
    PictureBox::RowWriter rows
        = resizeTarget(target, static_cast<float>(outerWidth / step), static_cast<float>(outerHeight / step));
    sample<double>(source, target, rows, step, scratch.data());
}

} // namespace tessly
