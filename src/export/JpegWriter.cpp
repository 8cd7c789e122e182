// SPDX-License-Identifier: MIT
#include "export/JpegWriter.h"

#include "export/AtomicFile.h"
#include "export/JpegLibrary.h"
#include "platform/RuntimeLibrary.h"

#include <QIODevice>
#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Types and constants only: the functions are resolved at run time, the library is never linked.
#include <jerror.h>
#include <jpeglib.h>

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's jpeglib.h is needed: the RGB32 rows are fed through its extended colour spaces"
#endif

namespace tessly {
namespace {

// Large enough that the file is written in few system calls, small enough that nothing of the
// file's size is ever held in memory.
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

// Several iMCU rows (16 at 4:2:0) per call keep the per-call overhead out of the profile.
constexpr JDIMENSION kRowsPerCall = 64;

// QImage::Format_RGB32 stores each pixel as the native word 0xffRRGGBB, so its byte order in memory
// depends on the host; these colour spaces let libjpeg read the rows in place.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_XRGB;
#endif

struct JpegApi {
    decltype(&jpeg_std_error) stdError = nullptr;
    decltype(&jpeg_CreateCompress) createCompress = nullptr;
    decltype(&jpeg_set_defaults) setDefaults = nullptr;
    decltype(&jpeg_set_quality) setQuality = nullptr;
    decltype(&jpeg_start_compress) startCompress = nullptr;
    decltype(&jpeg_write_scanlines) writeScanlines = nullptr;
    decltype(&jpeg_finish_compress) finishCompress = nullptr;
    decltype(&jpeg_destroy_compress) destroyCompress = nullptr;
};

} // namespace

std::vector<std::string> systemJpegLibraryNames()
{
#if defined(Q_OS_WIN)
    // Windows builds of libjpeg-turbo name the DLL differently depending on the toolchain.
    return {"jpeg62.dll", "libjpeg-62.dll"};
#else
    // The library must speak the ABI of the header we were built with: 6.2 (libjpeg.so.62, Debian) or
    // 8 and later (libjpeg.so.8, Ubuntu's libjpeg-turbo8).
    constexpr int soVersion = JPEG_LIB_VERSION >= 80 ? JPEG_LIB_VERSION / 10 : 62;
    return {"libjpeg.so." + std::to_string(soVersion)};
#endif
}

namespace {

// The library stays loaded (openRuntimeLibrary() never closes one): copies of the pointers may still be in
// use when the candidates change.
struct Loader {
    std::optional<JpegApi> api;
    std::vector<std::string> resolvedFrom; ///< the candidates that `api` was resolved from
};

Loader& loader()
{
    static Loader instance;
    return instance;
}

/// Nothing when every function is there, else the name of the first one missing.
const char* resolveAll(void* library, JpegApi& api)
{
    const char* missing = nullptr;
    const auto need = [&](const char* symbol, auto& out) {
        out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(runtimeLibraryFunction(library, symbol));
        if (out == nullptr && missing == nullptr)
            missing = symbol;
    };
    need("jpeg_std_error", api.stdError);
    need("jpeg_CreateCompress", api.createCompress);
    need("jpeg_set_defaults", api.setDefaults);
    need("jpeg_set_quality", api.setQuality);
    need("jpeg_start_compress", api.startCompress);
    need("jpeg_write_scanlines", api.writeScanlines);
    need("jpeg_finish_compress", api.finishCompress);
    need("jpeg_destroy_compress", api.destroyCompress);
    return missing;
}

/// The encoder's functions, loading the library on first use. Only a success is remembered, so a
/// library installed after a failed save is found by the next one.
std::optional<JpegApi> loadApi(JpegSaveResult& failure)
{
    Loader& state = loader();
    const std::vector<std::string> names = jpegLibraryCandidates();
    if (state.api && state.resolvedFrom == names)
        return state.api;
    state.api.reset();

    JpegSaveResult lastError{JpegFailure::EncoderNotFound, {}, std::nullopt};
    for (const std::string& name : names) {
        std::string error;
        void* library = openRuntimeLibrary(name, error);
        if (library == nullptr) {
            lastError = {JpegFailure::EncoderNotFound, QString::fromStdString(error), std::nullopt};
            continue;
        }
        JpegApi api;
        if (const char* missing = resolveAll(library, api)) {
            lastError = {JpegFailure::EncoderLacks, QString::fromStdString(name + ": " + missing), std::nullopt};
            continue;
        }
        state.api = api;
        state.resolvedFrom = names;
        return api;
    }
    failure = lastError;
    return std::nullopt;
}

struct Frame {
    const DeviceContext* rows;
    JDIMENSION width;
    JDIMENSION height;
    int quality;
};

std::optional<Frame> checkInput(const DeviceContext& dc, std::int32_t width, std::int32_t height, std::uint8_t quality,
                                JpegSaveResult& failure)
{
    // A device context holds RGB32 rows only; an image of any other format gives a null one, since a
    // silent conversion would copy the whole picture.
    if (dc.isNull()) {
        failure = {JpegFailure::NothingToSave, {}, std::nullopt};
        return std::nullopt;
    }
    if (width < 1 || height < 1) {
        failure = {JpegFailure::NoPixels, QStringLiteral("%1 × %2").arg(width).arg(height), std::nullopt};
        return std::nullopt;
    }
    // A size beyond the picture is clipped rather than refused: the pixels that exist are saved.
    return Frame{&dc, static_cast<JDIMENSION>(std::min(width, dc.width())),
                 static_cast<JDIMENSION>(std::min(height, dc.height())), quality};
}

// The libjpeg callbacks below find these through the pointers libjpeg hands them; each libjpeg
// manager is the first member, so the casts are between layout-compatible addresses.
// Everything here is trivially destructible, because a longjmp may leave any frame in between.
struct ErrorSink {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct DeviceSink {
    jpeg_destination_mgr mgr;
    QIODevice* device;
    JOCTET* buffer;
    bool writeFailed;
};

struct Session {
    jpeg_compress_struct cinfo;
    ErrorSink error;
    DeviceSink sink;
};
static_assert(std::is_trivially_destructible_v<Session>);

DeviceSink* sinkOf(j_compress_ptr cinfo) { return reinterpret_cast<DeviceSink*>(cinfo->dest); }

void onErrorExit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<ErrorSink*>(cinfo->err);
    (*error->mgr.format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings would go to stderr by default; a GUI program has nowhere to show them.
void ignoreMessage(j_common_ptr) { }

bool writeAll(QIODevice& device, const JOCTET* data, std::size_t size)
{
    while (size > 0) {
        const qint64 written = device.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Ends the run through error_exit, as libjpeg's own destinations do; its longjmp lands in compress(),
// which destroys the half-done session.
void failWrite(j_compress_ptr cinfo)
{
    sinkOf(cinfo)->writeFailed = true;
    cinfo->err->msg_code = JERR_FILE_WRITE;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
}

void initSink(j_compress_ptr cinfo)
{
    DeviceSink* sink = sinkOf(cinfo);
    sink->mgr.next_output_byte = sink->buffer;
    sink->mgr.free_in_buffer = kChunkBytes;
}

// libjpeg calls this only when the whole buffer is full, whatever free_in_buffer says.
boolean flushFullChunk(j_compress_ptr cinfo)
{
    DeviceSink* sink = sinkOf(cinfo);
    if (!writeAll(*sink->device, sink->buffer, kChunkBytes))
        failWrite(cinfo);
    sink->mgr.next_output_byte = sink->buffer;
    sink->mgr.free_in_buffer = kChunkBytes;
    return TRUE;
}

void flushLastChunk(j_compress_ptr cinfo)
{
    DeviceSink* sink = sinkOf(cinfo);
    if (!writeAll(*sink->device, sink->buffer, kChunkBytes - sink->mgr.free_in_buffer))
        failWrite(cinfo);
}

/// Runs libjpeg from start to finish; false when it stopped on an error (the message is in
/// session.error.message). The only function with a setjmp: no object with a destructor lives here.
bool compress(const JpegApi& api, Session& session, const Frame& frame, std::uint32_t* scratch)
{
    jpeg_compress_struct* cinfo = &session.cinfo;
    cinfo->err = api.stdError(&session.error.mgr);
    session.error.mgr.error_exit = onErrorExit;
    session.error.mgr.output_message = ignoreMessage;
    if (setjmp(session.error.jump) != 0) {
        api.destroyCompress(cinfo);
        return false;
    }

    api.createCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    cinfo->dest = &session.sink.mgr;
    cinfo->image_width = frame.width;
    cinfo->image_height = frame.height;
    cinfo->input_components = 4;
    cinfo->in_color_space = kRgb32Space;
    // Defaults: YCbCr 4:2:0, JFIF APP0 only, standard Huffman tables (one pass), sequential.
    api.setDefaults(cinfo);
    api.setQuality(cinfo, frame.quality, TRUE);
    api.startCompress(cinfo, TRUE);

    JSAMPROW rows[kRowsPerCall];
    while (cinfo->next_scanline < cinfo->image_height) {
        const JDIMENSION first = cinfo->next_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, cinfo->image_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            // A row drawn on in part is gathered into the scratch; the rest are read in place. libjpeg only
            // reads input rows; its API just lacks the const.
            const std::uint32_t* row = frame.rows->row(static_cast<int>(first + i),
                                                       scratch + std::size_t(i) * std::size_t(frame.rows->width()));
            rows[i] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(row));
        }
        api.writeScanlines(cinfo, rows, count);
    }
    api.finishCompress(cinfo);
    api.destroyCompress(cinfo);
    return true;
}

JpegSaveResult encodeFrame(const JpegApi& api, const Frame& frame, QIODevice& device)
{
    const std::unique_ptr<JOCTET[]> buffer(new (std::nothrow) JOCTET[kChunkBytes]);
    const std::size_t scratchWords
        = frame.rows->everyRowInPlace() ? 0 : std::size_t(kRowsPerCall) * std::size_t(frame.rows->width());
    const std::unique_ptr<std::uint32_t[]> scratch(scratchWords ? new (std::nothrow) std::uint32_t[scratchWords]
                                                                : nullptr);
    if (!buffer || (scratchWords && !scratch))
        return {JpegFailure::EncoderError, QStringLiteral("out of memory"), std::nullopt};
    Session session{};
    session.sink.mgr.init_destination = initSink;
    session.sink.mgr.empty_output_buffer = flushFullChunk;
    session.sink.mgr.term_destination = flushLastChunk;
    session.sink.device = &device;
    session.sink.buffer = buffer.get();
    session.sink.writeFailed = false;

    if (compress(api, session, frame, scratch.get()))
        return {};
    if (session.sink.writeFailed)
        return {JpegFailure::WriteFailed, device.errorString(), std::nullopt};
    return {JpegFailure::EncoderError, QString::fromLatin1(session.error.message), std::nullopt};
}

JpegSaveResult refusedBy(const FileError& error) { return {JpegFailure::FileRefused, error.systemText, error.kind}; }

} // namespace

JpegSaveResult writeJpeg(QIODevice& device, const DeviceContext& dc, std::int32_t width, std::int32_t height,
                         std::uint8_t quality)
{
    JpegSaveResult failure;
    const std::optional<Frame> frame = checkInput(dc, width, height, quality, failure);
    if (!frame)
        return failure;
    if (!device.isOpen() || !device.isWritable())
        return {JpegFailure::DeviceNotOpen, {}, std::nullopt};
    const std::optional<JpegApi> api = loadApi(failure);
    if (!api)
        return failure;
    return encodeFrame(*api, *frame, device);
}

int rgb32ColourSpace() { return kRgb32Space; }

JpegSaveResult DCSavetoJPEG(const DeviceContext& dc, std::int32_t width, std::int32_t height, const QString& fileName,
                            std::uint8_t quality, std::int32_t /*reserved*/)
{
    // The input and the encoder are checked before touching the disk, so that a refusal or a missing
    // encoder leaves no trace there; writeJpeg finds them checked and loaded.
    JpegSaveResult failure;
    if (!checkInput(dc, width, height, quality, failure) || !loadApi(failure))
        return failure;

    AtomicFile file(fileName);
    if (const std::optional<FileError> error = file.create())
        return refusedBy(*error);
    JpegSaveResult result = writeJpeg(file, dc, width, height, quality);
    // On every way out before the commit, the temporary file goes with the device.
    if (!result.ok())
        return file.writeError() ? refusedBy(*file.writeError()) : result;
    if (const std::optional<FileError> error = file.commit())
        return refusedBy(*error);
    return result;
}

} // namespace tessly
