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

int bandShiftFor(std::size_t stride)
{
    const std::size_t rowBytes = std::max<std::size_t>(1, stride * sizeof(std::uint32_t));
    int shift = 0;
    while (shift < kMaxBandShift && (rowBytes << (shift + 1)) <= kBandBytes)
        ++shift;
    return shift;
}

} // namespace

void OffscreenImage::shape(int width, int height, std::size_t stride)
{
    width_ = width;
    height_ = height;
    stride_ = stride;
    bandShift_ = bandShiftFor(stride);
    const std::size_t bands = (std::size_t(height) + bandMask()) >> bandShift_;
    bands_.assign(bands, nullptr);
    state_.assign(bands, Band::Shared);
    owned_.assign(bands, nullptr);
    uncopied_ = bands;
}

void OffscreenImage::copyBand(std::size_t band)
{
    std::uint32_t* to = owned_[band];
    std::memcpy(to, bands_[band], std::size_t(bandRows(band)) * stride_ * sizeof(std::uint32_t));
    bands_[band] = to;
    state_[band] = Band::Copied;
    if (--uncopied_ == 0)
        shared_ = QImage();
}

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
    image.shape(picture.width(), picture.height(), std::size_t(picture.bytesPerLine()) / sizeof(std::uint32_t));
    image.shared_ = picture;
    // constBits() keeps the picture shared; bits() would copy it.
    const auto* first = reinterpret_cast<const std::uint32_t*>(picture.constBits());
    for (std::size_t band = 0; band < image.bands_.size(); ++band)
        image.bands_[band] = first + (band << image.bandShift_) * image.stride_;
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
        image.owned_[band] = first + (band << image.bandShift_) * image.stride_;
        image.bands_[band] = image.owned_[band];
        image.state_[band] = Band::Copied;
    }
    image.uncopied_ = 0;
    image.blocks_.push_back(std::move(block));
    return image;
}

OffscreenImage::OffscreenImage(const OffscreenImage& other)
    : width_(other.width_)
    , height_(other.height_)
    , stride_(other.stride_)
    , bandShift_(other.bandShift_)
    , shared_(other.shared_)
    , bands_(other.bands_)
    , state_(other.state_)
    , owned_(other.bands_.size(), nullptr)
    , uncopied_(other.uncopied_)
{
    // The bands the other image owns get blocks of their own here, copied at once, so that the copies
    // never draw into each other.
    int rows = 0;
    for (std::size_t band = 0; band < bands_.size(); ++band)
        if (state_[band] != Band::Shared)
            rows += bandRows(band);
    if (rows == 0)
        return;
    QImage block = allocateImage(static_cast<int>(stride_), rows);
    if (block.isNull())
        throw std::bad_alloc();
    auto* to = reinterpret_cast<std::uint32_t*>(block.bits());
    for (std::size_t band = 0; band < bands_.size(); ++band) {
        if (state_[band] == Band::Shared)
            continue;
        if (state_[band] == Band::Reserved)
            --uncopied_;
        const std::size_t words = std::size_t(bandRows(band)) * stride_;
        std::memcpy(to, bands_[band], words * sizeof(std::uint32_t));
        owned_[band] = to;
        bands_[band] = to;
        state_[band] = Band::Copied;
        to += words;
    }
    blocks_.push_back(std::move(block));
    if (uncopied_ == 0)
        shared_ = QImage();
}

OffscreenImage& OffscreenImage::operator=(const OffscreenImage& other)
{
    if (this != &other) {
        OffscreenImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DeviceContext OffscreenImage::view() const { return {width_, height_, stride_, bandShift_, bands_.data()}; }

bool OffscreenImage::everyRowReserved() const
{
    return std::none_of(state_.begin(), state_.end(), [](Band band) { return band == Band::Shared; });
}

std::optional<OffscreenImage::RowWriter> OffscreenImage::reserveRows(std::span<const RowSpan> spans)
{
    if (!reserveBands(spans))
        return std::nullopt;
    return RowWriter(*this);
}

bool OffscreenImage::reserveBands(std::span<const RowSpan> spans)
{
    std::vector<bool> wanted(bands_.size(), false);
    int rows = 0;
    for (const RowSpan& span : spans) {
        const int first = std::max(span.first, 0);
        const int end = std::min(span.end, height_);
        if (first >= end)
            continue;
        const std::size_t lastBand = (std::size_t(end) - 1) >> bandShift_;
        for (std::size_t band = std::size_t(first) >> bandShift_; band <= lastBand; ++band) {
            if (state_[band] == Band::Shared && !wanted[band]) {
                wanted[band] = true;
                rows += bandRows(band);
            }
        }
    }
    if (rows == 0)
        return true;
    // One block for the lot: the memory is had in full or not at all, before anything changes.
    QImage block = allocateImage(static_cast<int>(stride_), rows);
    if (block.isNull())
        return false;
    auto* to = reinterpret_cast<std::uint32_t*>(block.bits());
    for (std::size_t band = 0; band < bands_.size(); ++band) {
        if (!wanted[band])
            continue;
        owned_[band] = to;
        state_[band] = Band::Reserved;
        to += std::size_t(bandRows(band)) * stride_;
    }
    blocks_.push_back(std::move(block));
    return true;
}

void OffscreenImage::takeBand(int y)
{
    const std::size_t band = std::size_t(y) >> bandShift_;
    if (state_[band] == Band::Shared) {
        const RowSpan span{y, y + 1};
        if (!reserveBands({&span, 1}))
            throw std::bad_alloc();
    }
    copyBand(band);
}

void OffscreenImage::fill(std::uint32_t word)
{
    const RowSpan everyRow{0, height_};
    if (!reserveBands({&everyRow, 1}))
        throw std::bad_alloc();
    for (int y = 0; y < height_; ++y) {
        std::uint32_t* pixels = writableRow(y);
        std::fill(pixels, pixels + width_, word);
    }
}

} // namespace tessly
