// SPDX-License-Identifier: MIT
#include "surfaces/OffscreenImage.h"

#include "surfaces/ImageBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tessly {

namespace {

// A band of about this many bytes: small enough that a mosaic copies hardly a row more than it paints,
// large enough that a picture of 2^24 rows keeps a short band table.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;
constexpr int kMaxBandShift = 30;
// Patches start and end on 64-byte lines, so that copying them moves whole cache lines.
constexpr int kColumnAlign = 16;

// Picks the largest shift whose band still fits in kBandBytes. A stride of 1000 words is 4000
// bytes a row: 4000 << 6 = 256000 fits in 262144 and 4000 << 7 does not, so the shift is 6, or 64
// rows. A row too long to fit twice gives shift 0, a band of one row.
int bandShiftFor(std::size_t stride)
{
    const std::size_t rowBytes = std::max<std::size_t>(1, stride * sizeof(std::uint32_t));
    int shift = 0;
    while (shift < kMaxBandShift && (rowBytes << (shift + 1)) <= kBandBytes)
        ++shift;
    return shift;
}

// A half-open range. The default value is empty, which reserveBands() reads as nothing wanted for
// the band.
struct Columns {
    int left = 0;
    int right = 0;

    [[nodiscard]] bool isEmpty() const { return left >= right; }
};

// Columns left to right - 1 clipped to a width, widened to whole lines.
Columns alignedColumns(int left, int right, int width)
{
    const int from = std::max(left, 0);
    const int to = std::min(right, width);
    if (from >= to)
        return {};
    // With left 20, right 50 and width 100 this gives 16 to 64; with width 60 the right end stops
    // at 60. Taking to - 1 keeps an end that is already aligned, such as 48, from growing by
    // another 16.
    return {from / kColumnAlign * kColumnAlign, std::min(width, (to - 1) / kColumnAlign * kColumnAlign + kColumnAlign)};
}

} // namespace

// Sets the geometry and empties the band tables. The bands' row pointers are still null
// afterwards, so each factory fills them in before the image is read.
void OffscreenImage::shape(int width, int height, std::size_t stride)
{
    width_ = width;
    height_ = height;
    stride_ = stride;
    bandShift_ = bandShiftFor(stride);
    // Rounds up, so that leftover rows get a band: 100 rows at shift 6 give (100 + 63) >> 6 = 2.
    // bandMask() depends on bandShift_, which must therefore be set first.
    const std::size_t bands = (std::size_t(height) + bandMask()) >> bandShift_;
    bands_.assign(bands, BandView{});
    shown_.assign(bands, Slot{});
    reserved_.assign(bands, Slot{});
    sharedBands_ = bands;
}

// The last band may be short: of 100 rows at shift 6, band 1 starts at row 64 and has 36.
int OffscreenImage::bandRows(std::size_t band) const
{
    const std::size_t first = band << bandShift_;
    return static_cast<int>(std::min<std::size_t>(std::size_t{1} << bandShift_, std::size_t(height_) - first));
}

OffscreenImage OffscreenImage::sharing(const QImage& picture)
{
    Q_ASSERT(picture.isNull() || picture.format() == QImage::Format_RGB32);
    OffscreenImage image;
    if (picture.isNull())
        return image;
    // The stride comes from bytesPerLine() and not from the width, since a picture's rows may be
    // padded.
    image.shape(picture.width(), picture.height(), std::size_t(picture.bytesPerLine()) / sizeof(std::uint32_t));
    // This QImage refers to the same pixel data as `picture`, and keeps it alive for the band
    // pointers set below.
    image.shared_ = picture;
    // constBits() keeps the picture shared; bits() would copy it.
    const auto* first = reinterpret_cast<const std::uint32_t*>(picture.constBits());
    for (std::size_t band = 0; band < image.bands_.size(); ++band)
        image.bands_[band].rows = first + (band << image.bandShift_) * image.stride_;
    return image;
}

std::optional<OffscreenImage> OffscreenImage::filled(int width, int height, std::uint32_t word)
{
    OffscreenImage image;
    if (width <= 0 || height <= 0)
        return image;
    image.shape(width, height, std::size_t(width));
    // Rows within a band lie stride apart, so one band's rows serve every band.
    const int rows = image.bandRows(0);
    QImage band = allocateImage(width, rows);
    if (band.isNull())
        return std::nullopt;
    auto* first = reinterpret_cast<std::uint32_t*>(band.bits());
    std::fill(first, first + std::size_t(width) * std::size_t(rows), word);
    for (BandView& view : image.bands_)
        view.rows = first;
    // Moving a QImage leaves its pixels where they are, so the pointers just stored in the bands
    // stay valid.
    image.shared_ = std::move(band);
    return image;
}

std::optional<OffscreenImage> OffscreenImage::allocate(int width, int height)
{
    OffscreenImage image;
    if (width <= 0 || height <= 0)
        return image;
    QImage block = allocateImage(width, height);
    if (block.isNull())
        return std::nullopt;
    image.shape(width, height, std::size_t(width));
    auto* first = reinterpret_cast<std::uint32_t*>(block.bits());
    for (std::size_t band = 0; band < image.bands_.size(); ++band) {
        std::uint32_t* rows = first + (band << image.bandShift_) * image.stride_;
        // Block index 0 is the entry pushed below, the first in blocks_. Every slot spans the full
        // width, so no write ever needs a copy.
        image.shown_[band] = Slot{rows, 0, width, image.stride_, 0};
        image.bands_[band].rows = rows;
    }
    image.sharedBands_ = 0;
    // One user for each band's slot, matching the release() that each slot would get.
    image.blocks_.push_back(Block{std::move(block), image.bands_.size()});
    return image;
}

DeviceContext OffscreenImage::view() const { return {width_, height_, stride_, bandShift_, bands_.data()}; }

// Widens the columns just as reserveBands() does, so both judge the same range. An empty range
// needs no memory and gives true.
bool OffscreenImage::rowReserved(int y, int left, int right) const
{
    const Columns columns = alignedColumns(left, right, width_);
    return columns.isEmpty() || writeSlot(bandOf(y)).holds(columns.left, columns.right);
}

bool OffscreenImage::everyRowReserved() const
{
    for (std::size_t band = 0; band < bands_.size(); ++band)
        if (!writeSlot(band).holds(0, width_))
            return false;
    return true;
}

std::optional<OffscreenImage::RowWriter> OffscreenImage::reserveRows(std::span<const RowSpan> spans)
{
    if (!reserveBands(spans))
        return std::nullopt;
    return RowWriter(*this);
}

// Works in two stages: it first gathers the columns each band lacks, then gets one block and deals
// it out as slots in reserved_. No pixel is copied here; the bands are still read from where they
// were until copyBand() runs.
bool OffscreenImage::reserveBands(std::span<const RowSpan> spans)
{
    // The columns each band must be able to write, where it cannot yet.
    std::vector<Columns> wanted(bands_.size());
    bool any = false;
    for (const RowSpan& span : spans) {
        const int first = std::max(span.first, 0);
        const int end = std::min(span.end, height_);
        const Columns columns = alignedColumns(span.left, span.right, width_);
        if (first >= end || columns.isEmpty())
            continue;
        for (std::size_t band = bandOf(first); band <= bandOf(end - 1); ++band) {
            if (writeSlot(band).holds(columns.left, columns.right))
                continue;
            Columns& want = wanted[band];
            // A band has a single patch, so separate spans merge with the gap between them: 0 to
            // 16 and 64 to 80 become 0 to 80.
            want = want.isEmpty() ? columns
                                  : Columns{std::min(want.left, columns.left), std::max(want.right, columns.right)};
            any = true;
        }
    }
    if (!any)
        return true;

    // A band's new memory also holds what it could write already, so that one copy serves every write.
    std::size_t words = 0;
    for (std::size_t band = 0; band < bands_.size(); ++band) {
        Columns& want = wanted[band];
        if (want.isEmpty())
            continue;
        // Keeps the rule that a reserved slot covers all the columns of the shown one. copyBand()
        // drops the shown slot, and pixels drawn outside the new range would be lost with it.
        if (const Slot& current = writeSlot(band); current.pixels)
            want = {std::min(want.left, current.left), std::max(want.right, current.right)};
        // A full-width slot becomes the band's `rows`, which are read stride_ words apart, so it
        // must use that stride. A patch is packed to its own width.
        const bool whole = want.left == 0 && want.right == width_;
        words += std::size_t(bandRows(band)) * (whole ? stride_ : std::size_t(want.right - want.left));
    }
    // One block for the lot: the memory is had in full or not at all, before anything changes.
    QImage memory = allocateImage(static_cast<int>(stride_), static_cast<int>((words + stride_ - 1) / stride_));
    if (memory.isNull())
        return false;

    auto unused = std::find_if(blocks_.begin(), blocks_.end(), [](const Block& block) { return block.users == 0; });
    if (unused == blocks_.end())
        unused = blocks_.insert(blocks_.end(), Block{});
    // Slots refer to blocks by index, so entries are reused but never erased, which would shift
    // the others.
    const auto blockIndex = static_cast<std::size_t>(unused - blocks_.begin());
    auto* to = reinterpret_cast<std::uint32_t*>(memory.bits());
    for (std::size_t band = 0; band < bands_.size(); ++band) {
        const Columns& want = wanted[band];
        if (want.isEmpty())
            continue;
        const bool whole = want.left == 0 && want.right == width_;
        const std::size_t stride = whole ? stride_ : std::size_t(want.right - want.left);
        // Memory had for an earlier copy that was never made is given up: the new one holds its columns.
        release(reserved_[band]);
        reserved_[band] = Slot{to, want.left, want.right, stride, blockIndex};
        to += std::size_t(bandRows(band)) * stride;
        ++blocks_[blockIndex].users;
    }
    blocks_[blockIndex].memory = std::move(memory);
    return true;
}

void OffscreenImage::release(const Slot& slot)
{
    if (!slot.pixels)
        return;
    Block& block = blocks_[slot.block];
    // The pixels go with the last slot, while the emptied entry stays in blocks_ for a later
    // reservation.
    if (--block.users == 0)
        block.memory = QImage();
}

// Needs a slot in reserved_[band]. The copy comes first, because the view may still read from the
// shown slot that is released after it.
void OffscreenImage::copyBand(std::size_t band)
{
    const Slot slot = reserved_[band];
    BandView& view = bands_[band];
    const int rows = bandRows(band);
    for (int within = 0; within < rows; ++within)
        view.copy(std::size_t(within), stride_, slot.left, slot.right, slot.pixels + std::size_t(within) * slot.stride);

    // Asked before shown_ is replaced. A band with a patch still reads the shared picture at its
    // sides, so it leaves the count of sharedBands_ only once, when a full-width copy takes over.
    const bool readShared = !shown_[band].holds(0, width_);
    release(shown_[band]);
    shown_[band] = slot;
    reserved_[band] = Slot{};
    if (slot.holds(0, width_)) {
        view = BandView{slot.pixels};
        if (readShared && --sharedBands_ == 0)
            shared_ = QImage();
    } else {
        // `rows` stays as it was, since the columns outside the patch are still read from there.
        view.patch = slot.pixels;
        view.patchLeft = slot.left;
        view.patchRight = slot.right;
        view.patchStride = slot.stride;
    }
}

// A later write that gives the band new memory can release the slot this pointer lies in, so the
// pointer should not be kept across such writes.
std::uint32_t* OffscreenImage::writable(int y, int left, int right)
{
    Q_ASSERT(y >= 0 && y < height_ && left >= 0 && left < right && right <= width_);
    const std::size_t band = bandOf(y);
    if (!writeSlot(band).holds(left, right)) {
        const RowSpan span{y, y + 1, left, right};
        if (!reserveBands({&span, 1}))
            throw std::bad_alloc();
    }
    // A pending slot is uninitialised, so the band is copied into it before the caller writes;
    // otherwise its untouched pixels would be lost.
    if (reserved_[band].pixels)
        copyBand(band);
    const Slot& slot = shown_[band];
    // At shift 6, row 70 is row 6 of its band; column 20 in a slot that starts at 16 lies 4 words
    // into that row.
    return slot.pixels + (std::size_t(y) & bandMask()) * slot.stride + std::size_t(left - slot.left);
}

} // namespace tessly
