// SPDX-License-Identifier: MIT
#include "Floors.h"

#include "export/JpegWriter.h"
#include "surfaces/ImageBuffer.h"

#include <QFile>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's jpeglib.h is needed for the RGB32 rows"
#endif

namespace tessly::bench {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Qt's RGB32 word 0xffRRGGBB in memory order, as the writer feeds it to libjpeg.
J_COLOR_SPACE rgb32Space() { return static_cast<J_COLOR_SPACE>(rgb32ColourSpace()); }

volatile std::uint8_t kept;

// Keeps a memset from being dropped as a dead store.
void keep(const void* data) { kept = *static_cast<const volatile std::uint8_t*>(data); }

} // namespace

void evictCaches()
{
    static std::vector<std::uint8_t> scratch(kEvictionBytes);
    static std::uint8_t tick = 0;
    std::memset(scratch.data(), ++tick, scratch.size());
    keep(scratch.data() + scratch.size() / 2);
}

std::optional<DecodeFloor> decodeFloor(const QString& path)
{
    // The file is read whole and decoded from memory, as the reader does it from its device; a FILE*
    // handed to the library could belong to another C runtime on Windows. libjpeg's default error
    // handler ends the process, which for the bench is a failed run.
    const auto start = Clock::now();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = rgb32Space();
    jpeg_start_decompress(&cinfo);
    QImage image = allocateImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    if (image.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = image.scanLine(static_cast<int>(first + i));
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return DecodeFloor{since(start), std::move(image)};
}

namespace {

// The encoder's output in a buffer of ours, grown by doubling should it ever fill; memory from the
// library's own allocator would have to go back through it.
struct MemorySink {
    jpeg_destination_mgr mgr;
    std::vector<JOCTET>* buffer;
};

void startSink(j_compress_ptr cinfo)
{
    auto* output = reinterpret_cast<MemorySink*>(cinfo->dest);
    output->mgr.next_output_byte = output->buffer->data();
    output->mgr.free_in_buffer = output->buffer->size();
}

boolean growSink(j_compress_ptr cinfo)
{
    auto* output = reinterpret_cast<MemorySink*>(cinfo->dest);
    const std::size_t used = output->buffer->size();
    output->buffer->resize(used * 2);
    output->mgr.next_output_byte = output->buffer->data() + used;
    output->mgr.free_in_buffer = output->buffer->size() - used;
    return TRUE;
}

void endSink(j_compress_ptr) { }

} // namespace

std::optional<EncodeFloor> encodeFloor(const DeviceContext& rows, int width, int height, int quality)
{
    if (rows.isNull() || width < 1 || height < 1 || width > rows.width() || height > rows.height())
        return std::nullopt;
    // Room for four bits a pixel, far more than quality 50 takes, had and touched before the clock starts.
    std::vector<JOCTET> buffer(std::max<std::size_t>(std::size_t{1} << 20, std::size_t(width) * height / 2));
    // The rows as libjpeg is best fed them, each in one run: those a mosaic left in pieces are gathered
    // before the clock starts, since the floor is the encoding alone.
    std::vector<const std::uint32_t*> inPlace(std::size_t(height), nullptr);
    int gathered = 0;
    for (int y = 0; y < height; ++y)
        gathered += (inPlace[std::size_t(y)] = rows.rowInPlace(y)) == nullptr;
    QImage gatheredRows = gathered > 0 ? allocateImage(rows.width(), gathered) : QImage();
    if (gathered > 0 && gatheredRows.isNull())
        return std::nullopt;
    for (int y = 0, next = 0; y < height; ++y) {
        if (!inPlace[std::size_t(y)]) {
            auto* to = reinterpret_cast<std::uint32_t*>(gatheredRows.scanLine(next++));
            inPlace[std::size_t(y)] = rows.row(y, to);
        }
    }

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    MemorySink sink{{}, &buffer};
    sink.mgr.init_destination = startSink;
    sink.mgr.empty_output_buffer = growSink;
    sink.mgr.term_destination = endSink;
    const auto start = Clock::now();
    cinfo.dest = &sink.mgr;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = rgb32Space();
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW batch[64];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(64, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            batch[i] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(inPlace[first + i]));
        jpeg_write_scanlines(&cinfo, batch, count);
    }
    jpeg_finish_compress(&cinfo);
    const double milliseconds = since(start);
    const std::size_t bytes = buffer.size() - sink.mgr.free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    return EncodeFloor{milliseconds, bytes};
}

double freshMemsetMilliseconds(int rowWords, int rows)
{
    if (rowWords < 1 || rows < 1)
        return 0;
    const auto start = Clock::now();
    QImage block = allocateImage(rowWords, rows);
    if (block.isNull())
        return -1;
    std::memset(block.bits(), 0x5a, std::size_t(rowWords) * std::size_t(rows) * sizeof(std::uint32_t));
    const double milliseconds = since(start);
    keep(block.constBits() + block.sizeInBytes() / 2);
    return milliseconds;
}

namespace {

// A fixed stride the compiler unrolls; any other step through a table of columns.
template <int Stride>
void sampleRow(const std::uint32_t* in, std::uint32_t* out, const std::vector<int>&, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = in[std::size_t(x) * Stride];
}

void sampleRowByTable(const std::uint32_t* in, std::uint32_t* out, const std::vector<int>& columns, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = in[columns[std::size_t(x)]];
}

} // namespace

double freshSampleMilliseconds(const DeviceContext& rows, double step, QSize working)
{
    if (rows.isNull() || working.isEmpty() || !rows.everyRowInPlace())
        return 0;
    const auto start = Clock::now();
    QImage block = allocateImage(working.width(), working.height());
    if (block.isNull())
        return -1;
    std::vector<int> columns(std::size_t(working.width()));
    for (int x = 0; x < working.width(); ++x)
        columns[std::size_t(x)] = std::min(int(x * step), rows.width() - 1);
    const bool strided = step == std::floor(step) && (working.width() - 1) * int(step) < rows.width();
    const auto row = !strided    ? sampleRowByTable
                     : step == 2 ? sampleRow<2>
                     : step == 3 ? sampleRow<3>
                     : step == 4 ? sampleRow<4>
                                 : sampleRowByTable;
    for (int y = 0; y < working.height(); ++y) {
        const int from = std::min(int(y * step), rows.height() - 1);
        row(rows.rowInPlace(from), reinterpret_cast<std::uint32_t*>(block.scanLine(y)), columns, working.width());
    }
    const double milliseconds = since(start);
    keep(block.constScanLine(working.height() / 2));
    return milliseconds;
}

double residentMemsetMilliseconds(int width, int height, QRect area)
{
    area &= QRect(0, 0, width, height);
    if (area.isEmpty())
        return 0;
    QImage block = allocateImage(width, height);
    if (block.isNull())
        return -1;
    std::memset(block.bits(), 0, std::size_t(block.sizeInBytes()));
    evictCaches();
    const std::size_t spanBytes = std::size_t(area.width()) * sizeof(std::uint32_t);
    const auto start = Clock::now();
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memset(block.scanLine(y) + std::size_t(area.left()) * sizeof(std::uint32_t), 0x5a, spanBytes);
    const double milliseconds = since(start);
    keep(block.constScanLine(area.center().y()));
    return milliseconds;
}

} // namespace tessly::bench
