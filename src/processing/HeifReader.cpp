// SPDX-License-Identifier: MIT
#include "processing/HeifReader.h"

#include "platform/RuntimeLibrary.h"
#include "processing/ColourConversion.h"
#include "processing/CommandError.h"
#include "processing/HeifBoxes.h"
#include "processing/HeifLibrary.h"
#include "processing/OverWhite.h"
#include "processing/PictureLimits.h"
#include "processing/PictureLoader.h"
#include "surfaces/ImageBuffer.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Types and constants only: the functions are resolved at run time, the library is never linked.
#include <libheif/heif.h>

namespace tessly {

namespace {

// The brands of still images that libheif decodes: HEVC, AV1 and the generic image and sequence brands that
// such files carry beside them.
constexpr std::array<std::string_view, 14> kHeifBrands
    = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "avif", "avis", "mif1", "mif2", "msf1", "miaf"};

struct HeifApi {
    decltype(&heif_init) init = nullptr;
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_reader) readFromReader = nullptr;
    decltype(&heif_context_set_maximum_image_size_limit) setSizeLimit = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryImageHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_image_handle_get_ispe_width) handleIspeWidth = nullptr;
    decltype(&heif_image_handle_get_ispe_height) handleIspeHeight = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) handleHasAlpha = nullptr;
    decltype(&heif_image_handle_get_luma_bits_per_pixel) handleLumaBits = nullptr;
    decltype(&heif_image_handle_get_chroma_bits_per_pixel) handleChromaBits = nullptr;
    decltype(&heif_decoding_options_alloc) decodingOptionsAlloc = nullptr;
    decltype(&heif_decoding_options_free) decodingOptionsFree = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_get_bits_per_pixel_range) imageBits = nullptr;
    decltype(&heif_image_get_plane_readonly) imagePlane = nullptr;
    decltype(&heif_image_is_premultiplied_alpha) imagePremultiplied = nullptr;
    decltype(&heif_image_get_decoding_warnings) imageWarnings = nullptr;
    decltype(&heif_image_handle_get_color_profile_type) handleProfileType = nullptr;
    decltype(&heif_image_handle_get_raw_color_profile_size) handleRawProfileSize = nullptr;
    decltype(&heif_image_handle_get_raw_color_profile) handleRawProfile = nullptr;
    decltype(&heif_image_handle_get_nclx_color_profile) handleNclxProfile = nullptr;
    decltype(&heif_nclx_color_profile_free) nclxFree = nullptr;
    decltype(&heif_image_get_nclx_color_profile) imageNclxProfile = nullptr;
    decltype(&heif_image_handle_get_number_of_auxiliary_images) auxCount = nullptr;
    decltype(&heif_image_handle_get_list_of_auxiliary_image_IDs) auxIds = nullptr;
    decltype(&heif_image_handle_get_auxiliary_type) auxType = nullptr;
    decltype(&heif_image_handle_free_auxiliary_types) auxTypeFree = nullptr;
    decltype(&heif_image_handle_get_auxiliary_image_handle) auxHandle = nullptr;
};

struct Loader {
    std::optional<HeifApi> api;
    std::string openedName; ///< the library that `api` came from
    std::string failure;
};

Loader& loader()
{
    static Loader instance;
    return instance;
}

/// Nothing when every function is there, else the name of the first one missing.
const char* resolveAll(void* library, HeifApi& api)
{
    const char* missing = nullptr;
    const auto need = [&](const char* symbol, auto& out) {
        out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(runtimeLibraryFunction(library, symbol));
        if (out == nullptr && missing == nullptr)
            missing = symbol;
    };
    need("heif_init", api.init);
    need("heif_context_alloc", api.contextAlloc);
    need("heif_context_free", api.contextFree);
    need("heif_context_read_from_reader", api.readFromReader);
    need("heif_context_set_maximum_image_size_limit", api.setSizeLimit);
    need("heif_context_get_primary_image_handle", api.primaryImageHandle);
    need("heif_image_handle_release", api.handleRelease);
    need("heif_image_handle_get_width", api.handleWidth);
    need("heif_image_handle_get_height", api.handleHeight);
    need("heif_image_handle_get_ispe_width", api.handleIspeWidth);
    need("heif_image_handle_get_ispe_height", api.handleIspeHeight);
    need("heif_image_handle_has_alpha_channel", api.handleHasAlpha);
    need("heif_image_handle_get_luma_bits_per_pixel", api.handleLumaBits);
    need("heif_image_handle_get_chroma_bits_per_pixel", api.handleChromaBits);
    need("heif_decoding_options_alloc", api.decodingOptionsAlloc);
    need("heif_decoding_options_free", api.decodingOptionsFree);
    need("heif_decode_image", api.decodeImage);
    need("heif_image_release", api.imageRelease);
    need("heif_image_get_width", api.imageWidth);
    need("heif_image_get_height", api.imageHeight);
    need("heif_image_get_bits_per_pixel_range", api.imageBits);
    need("heif_image_get_plane_readonly", api.imagePlane);
    need("heif_image_is_premultiplied_alpha", api.imagePremultiplied);
    need("heif_image_get_decoding_warnings", api.imageWarnings);
    need("heif_image_handle_get_color_profile_type", api.handleProfileType);
    need("heif_image_handle_get_raw_color_profile_size", api.handleRawProfileSize);
    need("heif_image_handle_get_raw_color_profile", api.handleRawProfile);
    need("heif_image_handle_get_nclx_color_profile", api.handleNclxProfile);
    need("heif_nclx_color_profile_free", api.nclxFree);
    need("heif_image_get_nclx_color_profile", api.imageNclxProfile);
    need("heif_image_handle_get_number_of_auxiliary_images", api.auxCount);
    need("heif_image_handle_get_list_of_auxiliary_image_IDs", api.auxIds);
    need("heif_image_handle_get_auxiliary_type", api.auxType);
    need("heif_image_handle_free_auxiliary_types", api.auxTypeFree);
    need("heif_image_handle_get_auxiliary_image_handle", api.auxHandle);
    return missing;
}

/// libheif's functions, opening the library on first use; nullptr, with the reason kept, when it cannot be
/// opened or lacks a function. Only a success is remembered, so that a library installed after a refusal is
/// found by the next file. Once opened it stays open: its codecs register themselves for the process.
const HeifApi* heifApi()
{
    Loader& state = loader();
    const std::string name = heifLibraryCandidate();
    if (state.api && state.openedName == name)
        return &*state.api;
    state.api.reset();
    std::string error;
    void* library = openRuntimeLibrary(name, error);
    if (library == nullptr) {
        state.failure = error;
        return nullptr;
    }
    HeifApi api;
    if (const char* missing = resolveAll(library, api)) {
        state.failure = name + ": " + missing + " is missing";
        return nullptr;
    }
    // Loads the codecs where they are plugins of their own; a library without plugins ignores it.
    if (const heif_error initError = api.init(nullptr); initError.code != heif_error_Ok) {
        state.failure = name + ": " + initError.message;
        return nullptr;
    }
    state.api = api;
    state.openedName = name;
    return &*state.api;
}

// The file as libheif reads it: through Qt, so that a file name in any script opens on every system, and
// piece by piece, so that nothing of the file is held but what libheif asks for.
struct FileSource {
    QFile& file;
    qint64 size = 0;
};

FileSource& sourceOf(void* userdata) { return *static_cast<FileSource*>(userdata); }

const heif_reader kFileReader = {
    1,
    [](void* userdata) -> std::int64_t { return sourceOf(userdata).file.pos(); },
    [](void* data, std::size_t size, void* userdata) -> int {
        const auto wanted = qint64(size);
        return sourceOf(userdata).file.read(static_cast<char*>(data), wanted) == wanted ? 0 : 1;
    },
    [](std::int64_t position, void* userdata) -> int { return sourceOf(userdata).file.seek(position) ? 0 : 1; },
    // A file on disk does not grow: what lies past its end will never come.
    [](std::int64_t target, void* userdata) {
        return target <= sourceOf(userdata).size ? heif_reader_grow_status_size_reached
                                                 : heif_reader_grow_status_size_beyond_eof;
    },
};

// The interleaved rows libheif decodes to, as compositeOverWhite() reads them: R, G, B and, with alpha, A,
// each one byte, or for deeper samples a little-endian 16-bit word holding `Bits` bits.
template <int Bits, bool Alpha>
struct HeifChannels {
    using Word = std::uint64_t;
    static constexpr Word kMax = (Word{1} << Bits) - 1;
    static constexpr int kRed = 0;
    static constexpr int kGreen = 16;
    static constexpr int kBlue = 32;
    static constexpr int kAlpha = 48;
    static constexpr qsizetype kBytes = Bits > 8 ? 2 : 1;
    static constexpr qsizetype kChannels = Alpha ? 4 : 3;
    static Word load(const uchar* row, qsizetype x)
    {
        const uchar* pixel = row + x * kBytes * kChannels;
        const auto channel = [&](qsizetype i) -> Word {
            if constexpr (kBytes == 2)
                return qFromLittleEndian<quint16>(pixel + 2 * i);
            else
                return pixel[i];
        };
        const Word alpha = Alpha ? channel(3) : kMax;
        return channel(0) << kRed | channel(1) << kGreen | channel(2) << kBlue | alpha << kAlpha;
    }
};

using RowConversion = void (*)(const uchar*, std::uint32_t*, qsizetype, bool);

template <int Bits>
RowConversion conversionOf(bool alpha)
{
    return alpha ? &compositeOverWhite<HeifChannels<Bits, true>> : &compositeOverWhite<HeifChannels<Bits, false>>;
}

// The conversion for `bits` among 8 + Offsets…, or nullptr.
template <std::size_t... Offsets>
RowConversion conversionAmong(int bits, bool alpha, std::index_sequence<Offsets...>)
{
    RowConversion found = nullptr;
    ((bits == 8 + int(Offsets) && (found = conversionOf<8 + int(Offsets)>(alpha), true)) || ...);
    return found;
}

// HEVC carries 8 to 16 bits a sample, AV1 8, 10 or 12.
RowConversion rowConversion(int bits, bool alpha)
{
    return conversionAmong(bits, alpha, std::make_index_sequence<9>{});
}

[[noreturn]] void refuse(const heif_error& error)
{
    // libheif files its own size limits (32768 a side, the number of boxes and items) under memory errors:
    // they refuse a file, as a size over ours does, and say nothing of the memory there is.
    if (error.code == heif_error_Memory_allocation_error && error.subcode != heif_suberror_Security_limit_exceeded)
        throw OutOfMemoryError("no memory for the picture");
    throw CommandError(error.message != nullptr ? error.message : "libheif cannot read the file");
}

// Owners of what libheif hands out, each released through the library's own function.
template <typename T, typename Release>
class Owned {
public:
    explicit Owned(Release release)
        : release_(release)
    {
    }
    ~Owned()
    {
        if (object_ != nullptr)
            release_(object_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return object_; }
    T** out() { return &object_; }

private:
    Release release_;
    T* object_ = nullptr;
};

Transfer transferOf(heif_transfer_characteristics transfer)
{
    switch (transfer) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
        return Transfer::Bt709;
    case heif_transfer_characteristic_linear:
        return Transfer::Linear;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        return Transfer::Gamma;
    case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
        return Transfer::Pq;
    case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG:
        return Transfer::Hlg;
    default:
        return Transfer::SRgb; // sRGB's own and the unspecified
    }
}

// The colours the image's colr box states: its ICC profile, or its primaries and transfer (nclx; libheif
// applies the matrix while decoding). Nothing where the box is missing or cannot be read.
ColourDescription coloursOf(const HeifApi& api, const heif_image_handle* handle, qint64 fileSize)
{
    ColourDescription description;
    const heif_color_profile_type type = api.handleProfileType(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        // The profile lies in the file: a size beyond it is a damaged box.
        const std::size_t size = api.handleRawProfileSize(handle);
        if (size == 0 || size > std::size_t(fileSize))
            return description;
        QByteArray icc(qsizetype(size), Qt::Uninitialized);
        if (api.handleRawProfile(handle, icc.data()).code == heif_error_Ok)
            description.icc = icc;
        return description;
    }
    if (type != heif_color_profile_type_nclx)
        return description;
    heif_color_profile_nclx* nclx = nullptr;
    if (api.handleNclxProfile(handle, &nclx).code != heif_error_Ok || nclx == nullptr)
        return description;
    description.chromaticities = Chromaticities{
        nclx->color_primary_red_x,   nclx->color_primary_red_y,   nclx->color_primary_green_x,
        nclx->color_primary_green_y, nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
        nclx->color_primary_white_x, nclx->color_primary_white_y,
    };
    description.transfer = transferOf(nclx->transfer_characteristics);
    description.gamma
        = nclx->transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G ? 2.8 : 2.2;
    api.nclxFree(nclx);
    return description;
}

// The primary item as the file's own boxes describe it, read apart from libheif's reading, through the same
// open file (the decoder opens nothing by name), which is left where libheif had it.
std::optional<HeifPrimaryItem> primaryItemOf(FileSource& source)
{
    const qint64 position = source.file.pos();
    if (!source.file.seek(0))
        return std::nullopt;
    std::optional<HeifPrimaryItem> item = heifPrimaryItem(source.file);
    if (!source.file.seek(position))
        throw CommandError(source.file.errorString().toStdString());
    return item;
}

// Whether the samples of a decoded picture are in full range: by the colr box's nclx, else by the one the
// decoder read from the coded stream, else full (libheif's own default).
bool fullRange(const HeifApi& api, const heif_image_handle* handle, const heif_image* image)
{
    heif_color_profile_nclx* nclx = nullptr;
    if (api.handleNclxProfile(handle, &nclx).code != heif_error_Ok || nclx == nullptr) {
        nclx = nullptr;
        if (api.imageNclxProfile(image, &nclx).code != heif_error_Ok || nclx == nullptr)
            return true;
    }
    const bool full = nclx->full_range_flag != 0;
    api.nclxFree(nclx);
    return full;
}

// Whether the image's alpha, an auxiliary image of its own, says in its own colr box that it is stored in
// limited range; libheif 1.15 takes every alpha plane as full range.
bool alphaInLimitedRange(const HeifApi& api, const heif_image_handle* handle)
{
    constexpr int kMostAuxiliaries = 16;
    const int count = std::min(api.auxCount(handle, 0), kMostAuxiliaries);
    if (count <= 0)
        return false;
    std::array<heif_item_id, kMostAuxiliaries> ids{};
    const int listed = api.auxIds(handle, 0, ids.data(), count);
    for (int i = 0; i < std::min(listed, count); ++i) {
        Owned<heif_image_handle, decltype(api.handleRelease)> aux(api.handleRelease);
        if (api.auxHandle(handle, ids[std::size_t(i)], aux.out()).code != heif_error_Ok || aux.get() == nullptr)
            continue;
        const char* type = nullptr;
        if (api.auxType(aux.get(), &type).code != heif_error_Ok || type == nullptr)
            continue;
        const std::string_view name(type);
        const bool alpha = name == "urn:mpeg:hevc:2015:auxid:1" || name == "urn:mpeg:avc:2015:auxid:1"
                           || name == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
        api.auxTypeFree(aux.get(), &type);
        if (!alpha)
            continue;
        heif_color_profile_nclx* nclx = nullptr;
        if (api.handleNclxProfile(aux.get(), &nclx).code != heif_error_Ok || nclx == nullptr)
            return false;
        const bool limited = nclx->full_range_flag == 0;
        api.nclxFree(nclx);
        return limited;
    }
    return false;
}

// The alpha words of an interleaved row (the fourth of each pixel's channels, one byte or a little-endian
// word of `bits` bits) expanded from limited range, into `scratch`.
const uint8_t* alphaExpanded(const uint8_t* row, int width, int bits, std::vector<uint8_t>& scratch)
{
    const int bytes = bits > 8 ? 2 : 1;
    const qsizetype rowBytes = qsizetype(width) * 4 * bytes;
    scratch.assign(row, row + rowBytes);
    const int max = (1 << bits) - 1;
    const int black = 16 << (bits - 8);
    const int range = 219 << (bits - 8);
    for (int x = 0; x < width; ++x) {
        uint8_t* alpha = scratch.data() + (qsizetype(x) * 4 + 3) * bytes;
        const int stored = bytes == 2 ? int(qFromLittleEndian<quint16>(alpha)) : int(*alpha);
        const int full = std::clamp((std::max(stored - black, 0) * max + range / 2) / range, 0, max);
        if (bytes == 2)
            qToLittleEndian(quint16(full), alpha);
        else
            *alpha = uint8_t(full);
    }
    return scratch.data();
}

// A grey plane of `bits` bits into RGB32 grey, expanded from limited range (black at 16, white at 235,
// scaled to the depth) where it is stored so: libheif 1.15 expands only 8-bit grey by its range.
void greyRows(const uint8_t* plane, int stride, int bits, bool full, QImage& picture)
{
    const int max = (1 << bits) - 1;
    const double black = full ? 0.0 : double(16 << (bits - 8));
    const double white = full ? double(max) : double(235 << (bits - 8));
    std::vector<std::uint32_t> words(std::size_t(max) + 1);
    for (int v = 0; v <= max; ++v) {
        const double level = std::clamp((v - black) / (white - black), 0.0, 1.0);
        const auto g = std::uint32_t(std::lround(255.0 * level));
        words[std::size_t(v)] = 0xff000000u | g << 16 | g << 8 | g;
    }
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const std::uint16_t*>(plane + qsizetype(y) * stride);
        auto* out = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            out[x] = words[std::min<std::size_t>(qFromLittleEndian(in[x]), std::size_t(max))];
    }
}

QImage decodePrimaryImage(const HeifApi& api, FileSource& source, PictureMemory& memory)
{
    Owned<heif_context, decltype(api.contextFree)> context(api.contextFree);
    *context.out() = api.contextAlloc();
    if (context.get() == nullptr)
        throw OutOfMemoryError("no memory for the picture");
    // Reads the boxes only: the coded pictures stay in the file until they are decoded.
    if (const heif_error error = api.readFromReader(context.get(), &kFileReader, &source, nullptr); error.code)
        refuse(error);
    Owned<heif_image_handle, decltype(api.handleRelease)> handle(api.handleRelease);
    if (const heif_error error = api.primaryImageHandle(context.get(), handle.out()); error.code)
        refuse(error);

    // The size the container claims, turned and cropped as it will be shown, decides before any decoding.
    const std::int64_t width = api.handleWidth(handle.get());
    const std::int64_t height = api.handleHeight(handle.get());
    if (width <= 0 || height <= 0)
        throw NotAPictureError("the picture's size cannot be told before decoding");
    if (exceedsPictureLimits(width, height))
        throw TooLargeError("the picture is too large");
    // Where an encoder lists transforms before ispe, libheif 1.15 reports one size and may decode to the
    // one that the item's own boxes give after its transforms. Where the two agree the block is had now;
    // else once the decode has said which it is (and the window allows only a short wait for the size).
    const QSize claimed{int(width), int(height)};
    const std::optional<HeifPrimaryItem> item = primaryItemOf(source);
    const QSize shown = item && item->shownSize ? *item->shownSize : claimed;
    if (shown.isEmpty() || exceedsPictureLimits(shown.width(), shown.height()))
        throw TooLargeError("the picture is too large");
    QImage picture;
    if (shown == claimed) {
        picture = memory.block(claimed.width(), claimed.height());
        if (picture.isNull())
            throw OutOfMemoryError("no memory for the picture");
    }
    // A grid's own box may claim more than the grid's extent, and libheif would allocate all of it. Nothing
    // is decoded beyond a square on the longest side claimed before the crop, whole blocks of 64 (encoders
    // code small pictures as one such block); libheif's own limit, 32768 a side, refused more while reading.
    const std::int64_t longest = std::max({width, height, std::int64_t{api.handleIspeWidth(handle.get())},
                                           std::int64_t{api.handleIspeHeight(handle.get())}});
    api.setSizeLimit(context.get(), int((longest + 63) / 64 * 64 + 1));
    const bool alpha = api.handleHasAlpha(handle.get()) != 0;
    // Deeper samples are decoded as they are, so that the rounding to 8 bits is ours.
    const bool deep = std::max(api.handleLumaBits(handle.get()), api.handleChromaBits(handle.get())) > 8;
    // Deep grey without alpha is read as its grey plane, expanded here by its range.
    const bool deepGrey = deep && !alpha && item && item->monochrome;
    heif_colorspace space = heif_colorspace_RGB;
    heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (deepGrey) {
        space = heif_colorspace_monochrome;
        chroma = heif_chroma_monochrome;
    } else if (deep) {
        chroma = alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
    }

    Owned<heif_decoding_options, decltype(api.decodingOptionsFree)> options(api.decodingOptionsFree);
    *options.out() = api.decodingOptionsAlloc();
    if (options.get() == nullptr)
        throw OutOfMemoryError("no memory for the picture");
    // libheif turns and crops by the file's transforms; nothing here does it again.
    options.get()->ignore_transformations = 0;
    // A field exists only from the version of the options that the library's own allocation reports.
    if (options.get()->version >= 2)
        options.get()->convert_hdr_to_8bit = 0;
    // Invalid data fails the decoding instead of being patched over.
    if (options.get()->version >= 3)
        options.get()->strict_decoding = 1;

    Owned<heif_image, decltype(api.imageRelease)> decoded(api.imageRelease);
    {
        heif_image* image = nullptr;
        const heif_error error = api.decodeImage(handle.get(), &image, space, chroma, options.get());
        *decoded.out() = image;
        // As with Qt's readers: a decoder that could not have its memory may say only that it failed, and a
        // block of the picture's size that cannot be had either tells the two apart.
        if (error.code != heif_error_Ok && !imageFits(int(width), int(height)))
            throw OutOfMemoryError("no memory for the picture");
        if (error.code != heif_error_Ok)
            refuse(error);
    }
    // What libheif decoded in spite of trouble (a tile or the alpha it could not read) would show in part.
    if (api.imageWarnings(decoded.get(), 0, nullptr, 0) > 0)
        throw CommandError("the picture is damaged");

    const heif_channel channel = deepGrey ? heif_channel_Y : heif_channel_interleaved;
    const int decodedWidth = api.imageWidth(decoded.get(), channel);
    const int decodedHeight = api.imageHeight(decoded.get(), channel);
    const QSize decodedSize(decodedWidth, decodedHeight);
    if (decodedSize != claimed && decodedSize != shown)
        throw CommandError("the picture decodes to another size than its file claims");
    if (picture.isNull()) {
        picture = memory.block(decodedWidth, decodedHeight);
        if (picture.isNull())
            throw OutOfMemoryError("no memory for the picture");
    }
    if (deepGrey) {
        const int bits = api.imageBits(decoded.get(), heif_channel_Y);
        int stride = 0;
        const uint8_t* plane = api.imagePlane(decoded.get(), heif_channel_Y, &stride);
        if (bits <= 8 || bits > 16 || plane == nullptr || stride < 2 * decodedWidth)
            throw CommandError("libheif decoded the picture to a layout that it was not asked for");
        greyRows(plane, stride, bits, fullRange(api, handle.get(), decoded.get()), picture);
        return picture;
    }
    const RowConversion convert = rowConversion(api.imageBits(decoded.get(), heif_channel_interleaved), alpha);
    int stride = 0;
    const uint8_t* plane = api.imagePlane(decoded.get(), heif_channel_interleaved, &stride);
    if (convert == nullptr || plane == nullptr || stride <= 0)
        throw CommandError("libheif decoded the picture to a layout that it was not asked for");
    const bool premultiplied = alpha && api.imagePremultiplied(decoded.get()) != 0;

    const int bits = api.imageBits(decoded.get(), heif_channel_interleaved);
    const bool limitedAlpha = alpha && alphaInLimitedRange(api, handle.get());
    std::vector<uint8_t> scratch;

    for (int y = 0; y < decodedHeight; ++y) {
        const uint8_t* row = plane + qsizetype(y) * stride;
        if (limitedAlpha)
            row = alphaExpanded(row, decodedWidth, bits, scratch);
        convert(row, reinterpret_cast<std::uint32_t*>(picture.scanLine(y)), decodedWidth, premultiplied);
    }
    convertToSrgb(picture, coloursOf(api, handle.get(), source.size));
    return picture;
}

} // namespace

bool isHeifFamily(QByteArrayView head)
{
    if (head.size() < 16 || head.sliced(4, 4) != QByteArrayView("ftyp"))
        return false;
    const std::uint32_t size = qFromBigEndian<quint32>(head.data());
    qsizetype brands = 8;
    qsizetype end = size;
    if (size == 1) {
        // A 64-bit size after the type; no ftyp box is that long, but it may be written so.
        brands = 16;
        end = qsizetype(std::min<quint64>(qFromBigEndian<quint64>(head.data() + 8), quint64(head.size())));
    } else if (size == 0) {
        end = head.size(); // the box runs to the end of the file
    }
    end = std::min(end, head.size());
    if (end < brands + 8)
        return false;
    const auto named = [&](qsizetype at) {
        const std::string_view brand(head.data() + at, 4);
        return std::find(kHeifBrands.begin(), kHeifBrands.end(), brand) != kHeifBrands.end();
    };
    // The major brand, then the compatible ones after the minor version.
    if (named(brands))
        return true;
    for (qsizetype at = brands + 8; at + 4 <= end; at += 4) {
        if (named(at))
            return true;
    }
    return false;
}

QImage readHeif(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(file.errorString().toStdString());
    OwnPictureMemory memory;
    return readHeif(file, memory);
}

QImage readHeif(QFile& file, PictureMemory& memory)
{
    const HeifApi* api = heifApi();
    if (api == nullptr)
        throw CommandError("no HEIF reader: " + loader().failure);
    FileSource source{file, file.size()};
    if (!file.seek(0))
        throw CommandError(file.errorString().toStdString());
    try {
        return decodePrimaryImage(*api, source, memory);
    } catch (const std::bad_alloc&) {
        // libheif is C++ inside: a failed allocation there comes through its C functions as this.
        throw OutOfMemoryError("no memory for the picture");
    }
}

bool prepareHeifReader() { return heifApi() != nullptr; }

} // namespace tessly
