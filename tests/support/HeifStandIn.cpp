// SPDX-License-Identifier: MIT
// A library of libheif's functions, as far as the HEIF reader calls them, that claims whatever size the file
// names and decodes nothing: it lets a test claim sizes that libheif itself refuses while reading (a side
// past its own 32768), and counts the decodings asked of it. The file is an ftyp box of 24 bytes followed by
// the width and the height, each a little-endian 32-bit word.

#define LIBHEIF_EXPORTS
#include <libheif/heif.h>

#include <cstdint>
#include <new>

struct heif_context {
    int width = 0;
    int height = 0;
};

struct heif_image_handle {
    int width = 0;
    int height = 0;
};

namespace {

int decodings = 0;

constexpr heif_error kOk{heif_error_Ok, heif_suberror_Unspecified, "ok"};
constexpr heif_error kNothingDecoded{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                     "the stand-in decodes nothing"};
constexpr heif_error kUnreadable{heif_error_Invalid_input, heif_suberror_Unspecified, "the stand-in cannot read it"};

int wordAt(const unsigned char* bytes)
{
    return int(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
               | std::uint32_t(bytes[3]) << 24);
}

} // namespace

extern "C" {

/// How many decodings the reader has asked for since the library was opened.
LIBHEIF_API int tessly_stand_in_decodings() { return decodings; }

heif_error heif_init(heif_init_params*) { return kOk; }

heif_context* heif_context_alloc() { return new (std::nothrow) heif_context; }

void heif_context_free(heif_context* context) { delete context; }

heif_error heif_context_read_from_reader(heif_context* context, const heif_reader* reader, void* userdata,
                                         const heif_reading_options*)
{
    unsigned char head[32];
    if (reader->seek(0, userdata) != 0 || reader->read(head, sizeof head, userdata) != 0)
        return kUnreadable;
    context->width = wordAt(head + 24);
    context->height = wordAt(head + 28);
    return kOk;
}

void heif_context_set_maximum_image_size_limit(heif_context*, int) { }

heif_error heif_context_get_primary_image_handle(heif_context* context, heif_image_handle** handle)
{
    *handle = new (std::nothrow) heif_image_handle{context->width, context->height};
    return *handle != nullptr ? kOk : kUnreadable;
}

void heif_image_handle_release(const heif_image_handle* handle) { delete handle; }

int heif_image_handle_get_width(const heif_image_handle* handle) { return handle->width; }

int heif_image_handle_get_height(const heif_image_handle* handle) { return handle->height; }

int heif_image_handle_get_ispe_width(const heif_image_handle* handle) { return handle->width; }

int heif_image_handle_get_ispe_height(const heif_image_handle* handle) { return handle->height; }

int heif_image_handle_has_alpha_channel(const heif_image_handle*) { return 0; }

int heif_image_handle_get_luma_bits_per_pixel(const heif_image_handle*) { return 8; }

int heif_image_handle_get_chroma_bits_per_pixel(const heif_image_handle*) { return 8; }

heif_decoding_options* heif_decoding_options_alloc()
{
    auto* options = new (std::nothrow) heif_decoding_options{};
    if (options != nullptr)
        options->version = 1;
    return options;
}

void heif_decoding_options_free(heif_decoding_options* options) { delete options; }

heif_error heif_decode_image(const heif_image_handle*, heif_image** image, heif_colorspace, heif_chroma,
                             const heif_decoding_options*)
{
    ++decodings;
    *image = nullptr;
    return kNothingDecoded;
}

void heif_image_release(const heif_image*) { }

int heif_image_get_width(const heif_image*, heif_channel) { return 0; }

int heif_image_get_height(const heif_image*, heif_channel) { return 0; }

int heif_image_get_bits_per_pixel_range(const heif_image*, heif_channel) { return 8; }

const uint8_t* heif_image_get_plane_readonly(const heif_image*, heif_channel, int* stride)
{
    *stride = 0;
    return nullptr;
}

int heif_image_is_premultiplied_alpha(heif_image*) { return 0; }

int heif_image_get_decoding_warnings(heif_image*, int, heif_error*, int) { return 0; }

} // extern "C"
