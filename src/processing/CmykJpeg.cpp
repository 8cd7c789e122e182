// SPDX-License-Identifier: MIT
#include "processing/CmykJpeg.h"

#include "export/JpegLibrary.h"
#include "platform/RuntimeLibrary.h"
#include "processing/ColourConversion.h"
#include "surfaces/ImageBuffer.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Types and constants only: the functions are resolved at run time, the library is never linked.
#include <jpeglib.h>

namespace tessly {

namespace {

constexpr int kFullInk = 255;

struct DecompressApi {
    decltype(&jpeg_std_error) stdError = nullptr;
    decltype(&jpeg_CreateDecompress) createDecompress = nullptr;
    decltype(&jpeg_mem_src) memorySource = nullptr;
    decltype(&jpeg_read_header) readHeader = nullptr;
    decltype(&jpeg_start_decompress) startDecompress = nullptr;
    decltype(&jpeg_read_scanlines) readScanlines = nullptr;
    decltype(&jpeg_destroy_decompress) destroyDecompress = nullptr;
};

/// The decoder's functions, opening the library on first use; only a success is remembered, and the
/// library stays open (openRuntimeLibrary()).
std::optional<DecompressApi> decompressApi()
{
    static std::optional<DecompressApi> loaded;
    static std::vector<std::string> loadedFrom;
    const std::vector<std::string> names = jpegLibraryCandidates();
    if (loaded && loadedFrom == names)
        return loaded;
    for (const std::string& name : names) {
        std::string error;
        void* library = openRuntimeLibrary(name, error);
        if (library == nullptr)
            continue;
        DecompressApi api;
        bool missing = false;
        const auto need = [&](const char* symbol, auto& out) {
            out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(runtimeLibraryFunction(library, symbol));
            missing = missing || out == nullptr;
        };
        need("jpeg_std_error", api.stdError);
        need("jpeg_CreateDecompress", api.createDecompress);
        need("jpeg_mem_src", api.memorySource);
        need("jpeg_read_header", api.readHeader);
        need("jpeg_start_decompress", api.startDecompress);
        need("jpeg_read_scanlines", api.readScanlines);
        need("jpeg_destroy_decompress", api.destroyDecompress);
        if (missing)
            continue;
        loaded = api;
        loadedFrom = names;
        return loaded;
    }
    return std::nullopt;
}

// Everything here is trivially destructible, because a longjmp may leave any frame in between.
struct ErrorSink {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

struct Session {
    jpeg_decompress_struct cinfo;
    ErrorSink error;
};
static_assert(std::is_trivially_destructible_v<Session>);

void onErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorSink*>(cinfo->err)->jump, 1); }

// Warnings would go to stderr by default; a warning (a corrupt stretch) ends the decode instead, so that
// Qt's decode of the same file stands.
void onWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        onErrorExit(cinfo);
}

struct Converter {
    const CmykToSrgb* profile;
    bool adobe;
};

void convertRow(const Converter& converter, const uchar* cmyk, std::uint32_t* out, int width)
{
    if (converter.profile != nullptr) {
        converter.profile->convert(cmyk, out, width);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const uchar* s = cmyk + qsizetype{4} * x;
        // Light left by each ink: the stored sample where it is inverted, else what the ink leaves.
        const auto left = [&](int i) { return converter.adobe ? int(s[i]) : kFullInk - int(s[i]); };
        const int k = left(3);
        const auto channel = [&](int i) { return std::uint32_t((left(i) * k + kFullInk / 2) / kFullInk); };
        out[x] = 0xff000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
    }
}

/// Runs libjpeg from start to end into `picture`; false when it stopped on an error or a warning, or the
/// file is not CMYK of the picture's size. The only function with a setjmp: no object with a destructor
/// lives here.
bool decompress(const DecompressApi& api, Session& session, const QByteArray& bytes, uchar* band, QImage& picture,
                const Converter& converter)
{
    jpeg_decompress_struct* cinfo = &session.cinfo;
    cinfo->err = api.stdError(&session.error.mgr);
    session.error.mgr.error_exit = onErrorExit;
    session.error.mgr.emit_message = onWarning;
    if (setjmp(session.error.jump) != 0) {
        api.destroyDecompress(cinfo);
        return false;
    }
    api.createDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    api.memorySource(cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    api.readHeader(cinfo, TRUE);
    cinfo->out_color_space = JCS_CMYK;
    api.startDecompress(cinfo);
    if (cinfo->output_components != 4 || int(cinfo->output_width) != picture.width()
        || int(cinfo->output_height) != picture.height()) {
        api.destroyDecompress(cinfo);
        return false;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = int(cinfo->output_scanline);
        JSAMPROW row = band;
        if (api.readScanlines(cinfo, &row, 1) != 1) {
            api.destroyDecompress(cinfo);
            return false;
        }
        convertRow(converter, band, reinterpret_cast<std::uint32_t*>(picture.scanLine(y)), picture.width());
    }
    // The rest of the file (its end marker) is not read: every row is in.
    api.destroyDecompress(cinfo);
    return true;
}

} // namespace

QImage decodeCmykJpeg(QIODevice& file, QSize size, const QByteArray& profile, bool adobe)
{
    const std::optional<DecompressApi> api = decompressApi();
    if (!api || !file.seek(0))
        return {};
    const QByteArray bytes = file.readAll();
    QImage picture = allocateImage(size.width(), size.height());
    std::vector<uchar> band;
    try {
        band.resize(std::size_t(size.width()) * 4);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (picture.isNull())
        return {};
    const CmykToSrgb transform(profile, adobe);
    const Converter converter{transform.usable() ? &transform : nullptr, adobe};
    auto session = std::make_unique<Session>();
    if (!decompress(*api, *session, bytes, band.data(), picture, converter))
        return {};
    return picture;
}

bool prepareCmykJpegDecoder() { return decompressApi().has_value(); }

} // namespace tessly
