// SPDX-License-Identifier: MIT
#include "surfaces/DeviceContext.h"

#include <algorithm>
#include <cstring>

namespace tessly {

namespace {

// Bands of a view over one image: every row index fits below 2^30.
constexpr int kWholeImageShift = 30;

void copyWords(const std::uint32_t* from, int count, std::uint32_t* to)
{
    if (count > 0)
        std::memcpy(to, from, std::size_t(count) * sizeof(std::uint32_t));
}

} // namespace

// Cuts the span at the patch's edges, so up to three runs land in `to` one after another. Columns
// count from the image's left edge, whereas to[0] receives column `left`.
void BandView::copy(std::size_t within, std::size_t stride, int left, int right, std::uint32_t* to) const
{
    const std::uint32_t* shared = rows + within * stride;
    // The ranges are half-open: a patch ending at column 7 leaves a span starting at 7 entirely to
    // the shared rows.
    if (!patch || right <= patchLeft || left >= patchRight) {
        copyWords(shared + left, right - left, to);
        return;
    }
    // For columns 0 to 9 with a patch over 4 to 6, this gives 4 and 7: four shared words, three
    // from the patch, then three shared. A patch reaching past an end of the span makes that
    // side's count 0.
    const int patchFrom = std::max(left, patchLeft);
    const int patchTo = std::min(right, patchRight);
    copyWords(shared + left, patchFrom - left, to);
    copyWords(patch + within * patchStride + std::size_t(patchFrom - patchLeft), patchTo - patchFrom,
              to + (patchFrom - left));
    copyWords(shared + patchTo, right - patchTo, to + (patchTo - left));
}

DeviceContext::DeviceContext(const QImage& image)
{
    // Returning here leaves width and height at 0, which is what isNull() tests.
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return;
    width_ = image.width();
    height_ = image.height();
    // Counted in words from bytesPerLine rather than taken from the width, since an image's lines
    // may be padded.
    stride_ = std::size_t(image.bytesPerLine()) / sizeof(std::uint32_t);
    bandShift_ = kWholeImageShift;
    single_.rows = reinterpret_cast<const std::uint32_t*>(image.constBits());
}

DeviceContext::DeviceContext(int width, int height, std::size_t stride, int bandShift, const BandView* bands)
    : width_(width)
    , height_(height)
    , stride_(stride)
    , bandShift_(bandShift)
    , bands_(bands)
{
    Q_ASSERT(bandShift >= 0 && bandShift <= kWholeImageShift);
    Q_ASSERT(isNull() || (bands != nullptr && stride >= std::size_t(width)));
}

const std::uint32_t* DeviceContext::row(int y, std::uint32_t* scratch) const
{
    if (const std::uint32_t* inPlace = rowInPlace(y))
        return inPlace;
    bandOf(y).copy(withinBand(y), stride_, 0, width_, scratch);
    return scratch;
}

bool DeviceContext::everyRowInPlace() const
{
    // Without a band table the single view has no patch. The null test also keeps height - 1 below
    // from wrapping round at height 0.
    if (!bands_ || isNull())
        return true;
    // Rounds up: with a shift of 5, 64 rows make two bands and 65 make three.
    const std::size_t bands = ((std::size_t(height_) - 1) >> bandShift_) + 1;
    return std::none_of(bands_, bands_ + bands, [](const BandView& band) { return band.patch != nullptr; });
}

int DeviceContext::rowsInPlace(int y, int limit) const
{
    const std::uint32_t* first = rowInPlace(y);
    if (!first)
        return 0;
    int rows = 1;
    // Comparing addresses lets a run cross from one band into the next when their rows happen to
    // adjoin. A patched row gives null and so ends the run.
    while (rows < limit && y + rows < height_ && rowInPlace(y + rows) == first + std::size_t(rows) * stride_)
        ++rows;
    return rows;
}

std::vector<DeviceContext::Piece> DeviceContext::pieces(const QRect& area) const
{
    std::vector<Piece> pieces;
    const QRect wanted = area & QRect(0, 0, width_, height_);
    if (wanted.isEmpty())
        return pieces;
    const int left = wanted.left();
    // QRect's right() is the last column inside, so one is added to get an exclusive end.
    const int right = wanted.right() + 1;
    const auto add = [&](int from, int to, int y, int rows, const std::uint32_t* first, std::size_t stride) {
        if (from < to)
            pieces.push_back({QRect(from, y, to - from, rows), reinterpret_cast<const uchar*>(first),
                              static_cast<qsizetype>(stride * sizeof(std::uint32_t))});
    };
    for (int y = wanted.top(); y <= wanted.bottom();) {
        const int limit = wanted.bottom() + 1 - y;
        if (const int run = rowsInPlace(y, limit); run > 0) {
            add(left, right, y, run, rowInPlace(y) + left, stride_);
            y += run;
            continue;
        }
        // A band with a patch: the shared rows to either side of it, and the patch.
        const BandView& band = bandOf(y);
        const std::size_t within = withinBand(y);
        // Stops at the band's end, because the next band may lie elsewhere: with a shift of 5, row
        // 40 is row 8 of its band, leaving at most 24 rows.
        const int rows = static_cast<int>(std::min<std::size_t>((std::size_t{1} << bandShift_) - within, limit));
        const std::uint32_t* shared = band.rows + within * stride_;
        const std::uint32_t* patch = band.patch + within * band.patchStride;
        // A patch wholly outside the wanted columns clamps to an empty range at one edge; add()
        // drops the empty pieces, and one shared piece covers the full width.
        const int patchFrom = std::clamp(band.patchLeft, left, right);
        const int patchTo = std::clamp(band.patchRight, left, right);
        add(left, patchFrom, y, rows, shared + left, stride_);
        add(patchFrom, patchTo, y, rows, patch + (patchFrom - band.patchLeft), band.patchStride);
        add(patchTo, right, y, rows, shared + patchTo, stride_);
        y += rows;
    }
    return pieces;
}

} // namespace tessly
