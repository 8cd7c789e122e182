// SPDX-License-Identifier: MIT
// Writes the HEIC and AVIF fixtures of HeifSamples.h into the folder given as its argument: the plain ones
// with libheif's encoder, losslessly in RGB; the grid and the file with all three transforms by putting
// coded pictures from that encoder into boxes of our own, since libheif's encoder writes neither.
// The tests run it where libheif's encoder is installed; tests/data/heif holds its output for the builds
// that have only the decoders (the Windows one).
#include "support/ColourFixtures.h"
#include "support/HeifSamples.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tessly::test::heif;

// Turns a libheif error into an exception that names the call; main() catches it, prints it and
// ends with status 1, so no step below goes on after a failed one.
void check(const heif_error& error, const char* what)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string(what) + ": " + error.message);
}

// Which picture an image holds: samplePixel() of its depth, or gradientPixel().
enum class Content { Samples, Gradient };

// Fills one plane per channel with the chosen picture and describes the colours as sRGB. `left`
// and `top` shift the picture's origin, so that a grid's tiles continue one gradient: the tile at
// left 64 starts with red 128. The caller releases the image.
heif_image* makeImage(int width, int height, int bits, bool alpha, int variant, Content content = Content::Samples,
                      int left = 0, int top = 0)
{
    heif_image* image = nullptr;
    check(heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_444, &image), "heif_image_create");
    const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B, heif_channel_Alpha};
    for (int c = 0; c < (alpha ? 4 : 3); ++c) {
        check(heif_image_add_plane(image, channels[c], width, height, bits), "heif_image_add_plane");
        int stride = 0;
        // The stride counts bytes and may exceed the row's samples, so each row is found from it
        // and not from the width.
        uint8_t* plane = heif_image_get_plane(image, channels[c], &stride);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Sample s = content == Content::Samples ? samplePixel(left + x, top + y, bits, alpha, variant)
                                                             : gradientPixel(left + x, top + y, variant);
                const std::uint32_t v = c == 0 ? s.red : c == 1 ? s.green : c == 2 ? s.blue : s.alpha;
                // Depths above 8 bits take two bytes a sample in the machine's byte order. The row
                // offset is added in bytes before the cast, and x then counts samples.
                if (bits > 8)
                    reinterpret_cast<uint16_t*>(plane + y * stride)[x] = uint16_t(v);
                else
                    plane[y * stride + x] = uint8_t(v);
            }
        }
    }
    // RGB as it is (matrix 0), full range: what is stored is what decodes.
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
    nclx->full_range_flag = 1;
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    // The image keeps its own description after this call, so the profile is freed here whatever
    // becomes of the image.
    check(heif_image_set_nclx_color_profile(image, nclx), "heif_image_set_nclx_color_profile");
    heif_nclx_color_profile_free(nclx);
    return image;
}

// Lossless coding alone would not keep every pixel: with subsampled chroma, neighbours would share
// colour values. Chroma 4:4:4 keeps a full set of samples for each pixel. The caller releases the
// encoder.
heif_encoder* losslessEncoder(heif_context* context, Codec codec)
{
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(
              context, codec == Codec::Hevc ? heif_compression_HEVC : heif_compression_AV1, &encoder),
          "no encoder");
    check(heif_encoder_set_lossless(encoder, 1), "heif_encoder_set_lossless");
    check(heif_encoder_set_parameter_string(encoder, "chroma", "444"), "chroma");
    return encoder;
}

// Collects the finished file in memory. libheif takes a plain function pointer, so the lambda
// captures nothing and gets the byte array through `userdata`; it appends, so the data may come in
// one piece or in several.
QByteArray written(heif_context* context)
{
    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    check(heif_context_write(context, &writer, &bytes), "heif_context_write");
    return bytes;
}

/// One picture coded losslessly, as a whole file.
QByteArray encodeOne(Codec codec, int width, int height, int bits, bool alpha, int orientation = 1,
                     Content content = Content::Samples, int left = 0, int top = 0)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = losslessEncoder(context, codec);
    heif_image* image = makeImage(width, height, bits, alpha, 0, content, left, top);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // With the workaround on, libheif may wrap a picture in a grid item to crop it. Off, the
    // primary item stays the coded picture itself, which is what codedPicture() takes out of the
    // file.
    options->macOS_compatibility_workaround = 0;
    // The number is the Exif one, 1 to 8, which libheif's enumeration shares; the stored pixels
    // stay unturned, and the file only says how to show them.
    options->image_orientation = heif_orientation(orientation);
    check(heif_context_encode_image(context, image, encoder, options, nullptr), "heif_context_encode_image");
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    // The coded picture belongs to the context by now, so image and encoder can go before the file
    // is written, but the context has to last until after it.
    const QByteArray bytes = written(context);
    heif_context_free(context);
    return bytes;
}

/// A colour fixture: samplePixel() with a profile or nclx of its own.
QByteArray encodeColour(const ColourEncoded& e)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = losslessEncoder(context, e.codec);
    // The samples are the same for each colour fixture; only the description that goes with them
    // differs, so a test can work out the expected colours from samplePixel().
    heif_image* image = makeImage(kColourWidth, kColourHeight, 8, false, 0);
    if (e.colour == Colour::DisplayP3Profile || e.colour == Colour::AdobeRgbProfile) {
        const QByteArray profile
            = tessly::test::testProfile(e.colour == Colour::DisplayP3Profile ? tessly::test::TestProfile::DisplayP3
                                                                             : tessly::test::TestProfile::AdobeRgb);
        // The ICC profile is added to an image that already has the nclx description from
        // makeImage(). "prof" is the colour type of an unrestricted ICC profile.
        check(heif_image_set_raw_color_profile(image, "prof", profile.constData(), std::size_t(profile.size())),
              "heif_image_set_raw_color_profile");
    } else {
        // This description takes the place of the one makeImage() set. The matrix stays RGB and
        // the range full, so the samples are still stored unchanged.
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
        nclx->full_range_flag = 1;
        check(heif_nclx_color_profile_set_color_primaries(nclx, heif_color_primaries_ITU_R_BT_2020_2_and_2100_0),
              "primaries");
        // Both nclx fixtures have the BT.2020 primaries. The one that is not PQ keeps the sRGB
        // curve, so it differs from a plain picture in its primaries alone.
        check(heif_nclx_color_profile_set_transfer_characteristics(
                  nclx, e.colour == Colour::PqNclx ? heif_transfer_characteristic_ITU_R_BT_2100_0_PQ
                                                   : heif_transfer_characteristic_IEC_61966_2_1),
              "transfer");
        check(heif_image_set_nclx_color_profile(image, nclx), "heif_image_set_nclx_color_profile");
        heif_nclx_color_profile_free(nclx);
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->macOS_compatibility_workaround = 0;
    check(heif_context_encode_image(context, image, encoder, options, nullptr), "heif_context_encode_image");
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    const QByteArray bytes = written(context);
    heif_context_free(context);
    return bytes;
}

/// A monochrome picture of limitedGrey(), its nclx saying limited range.
QByteArray encodeLimitedGrey(const LimitedGrey& g)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(
              context, g.codec == Codec::Hevc ? heif_compression_HEVC : heif_compression_AV1, &encoder),
          "no encoder");
    // No chroma parameter is set here, unlike in losslessEncoder(), since a monochrome picture has
    // a luma plane and nothing else.
    check(heif_encoder_set_lossless(encoder, 1), "heif_encoder_set_lossless");
    heif_image* image = nullptr;
    check(heif_image_create(kLimitedGreyWidth, kLimitedGreyHeight, heif_colorspace_monochrome, heif_chroma_monochrome,
                            &image),
          "heif_image_create");
    check(heif_image_add_plane(image, heif_channel_Y, kLimitedGreyWidth, kLimitedGreyHeight, g.bits),
          "heif_image_add_plane");
    int stride = 0;
    // The samples are written as 16-bit words, so the depth has to be above 8, as it is in both
    // entries of kLimitedGrey. At 10 bits the ramp runs from 48 at the first pixel to 956 at the
    // last, around black at 64 and white at 940.
    uint8_t* plane = heif_image_get_plane(image, heif_channel_Y, &stride);
    for (int y = 0; y < kLimitedGreyHeight; ++y)
        for (int x = 0; x < kLimitedGreyWidth; ++x)
            reinterpret_cast<uint16_t*>(plane + y * stride)[x] = uint16_t(limitedGrey(x, y, g.bits));
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    // Zero marks the range as limited: a reader has to stretch black to white over the full scale
    // and clamp the greys beyond either end.
    nclx->full_range_flag = 0;
    check(heif_image_set_nclx_color_profile(image, nclx), "heif_image_set_nclx_color_profile");
    heif_nclx_color_profile_free(nclx);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->macOS_compatibility_workaround = 0;
    check(heif_context_encode_image(context, image, encoder, options, nullptr), "heif_context_encode_image");
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    const QByteArray bytes = written(context);
    heif_context_free(context);
    return bytes;
}

// Puts three pictures into one context, so that a reader has to pick the primary. The thumbnail
// belongs to the second picture but has the pixels of variant 0, so taking it by mistake shows:
// its first pixel is black, where the primary's has 254 in each channel.
QByteArray several()
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = losslessEncoder(context, Codec::Hevc);
    heif_image* first = makeImage(kSeveralSide, kSeveralSide, 8, false, 0, Content::Gradient);
    heif_image* second = makeImage(kSeveralSide, kSeveralSide, 8, false, 1, Content::Gradient);
    heif_image* small = makeImage(kSeveralSide / 2, kSeveralSide / 2, 8, false, 0, Content::Gradient);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->macOS_compatibility_workaround = 0;
    // Unlike the single-picture files, this one needs the handles that encoding gives back, to tie
    // the thumbnail to its picture and to name the primary.
    heif_image_handle* firstHandle = nullptr;
    heif_image_handle* secondHandle = nullptr;
    heif_image_handle* thumbnail = nullptr;
    check(heif_context_encode_image(context, first, encoder, options, &firstHandle), "first image");
    check(heif_context_encode_image(context, second, encoder, options, &secondHandle), "second image");
    check(heif_context_encode_image(context, small, encoder, options, &thumbnail), "thumbnail");
    heif_encoding_options_free(options);
    // libheif 1.15 writes the reference from its first argument, which the standard has be the thumbnail.
    check(heif_context_assign_thumbnail(context, thumbnail, secondHandle), "heif_context_assign_thumbnail");
    // Named outright, as the picture encoded first would otherwise be the primary; a reader that
    // just takes the first picture then gets variant 0 and fails.
    check(heif_context_set_primary_image(context, secondHandle), "heif_context_set_primary_image");
    for (heif_image_handle* handle : {firstHandle, secondHandle, thumbnail})
        heif_image_handle_release(handle);
    for (heif_image* image : {first, second, small})
        heif_image_release(image);
    heif_encoder_release(encoder);
    const QByteArray bytes = written(context);
    heif_context_free(context);
    return bytes;
}

// ---- Boxes, read from the encoder's files and written anew

std::uint32_t be32(const QByteArray& b, qsizetype at) { return qFromBigEndian<quint32>(b.constData() + at); }
// HEIF's box fields are big-endian. Neither reader checks its position, so the caller has to know
// that the field lies within the bytes.
std::uint16_t be16(const QByteArray& b, qsizetype at) { return qFromBigEndian<quint16>(b.constData() + at); }

QByteArray u32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(v, b.data());
    return b;
}

QByteArray u16(std::uint16_t v)
{
    QByteArray b(2, '\0');
    qToBigEndian<quint16>(v, b.data());
    return b;
}

// A box is a 32-bit size, a type of four characters and the payload. The size counts its own 8
// bytes of header too: a payload of 20 bytes gives 28.
QByteArray box(const char* type, const QByteArray& payload)
{
    return u32(std::uint32_t(payload.size() + 8)) + type + payload;
}

// A full box starts its payload with a version byte and 24 bits of flags, so its fields begin at
// byte 12 of the whole box, and a plain box's at byte 8. The offsets in codedPicture() count from
// there.
QByteArray fullBox(const char* type, int version, int flags, const QByteArray& payload)
{
    return box(type, u32(std::uint32_t(version) << 24 | std::uint32_t(flags)) + payload);
}

/// The boxes inside `payload`, by type, in order.
std::vector<std::pair<QByteArray, QByteArray>> children(const QByteArray& payload)
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    for (qsizetype at = 0; at + 8 <= payload.size();) {
        const std::uint32_t size = be32(payload, at);
        // The whole box is kept, header included, so that a property can be written into another
        // file unchanged and compared with others byte by byte.
        out.emplace_back(payload.mid(at + 4, 4), payload.mid(at, size));
        at += size;
    }
    return out;
}

// The first box of that type, with its header: callers cut 8 bytes from a plain box, or 12 from a
// full one, to reach its contents. A missing box ends the run by an exception.
QByteArray child(const QByteArray& payload, const char* type)
{
    for (const auto& [name, whole] : children(payload)) {
        if (name == type)
            return whole;
    }
    throw std::runtime_error(std::string("no ") + type + " box");
}

/// What the encoder wrote for its one picture: the coded bytes and the properties that go with it.
struct Coded {
    // The item's extents joined in order, without any box around them.
    QByteArray data;
    std::vector<QByteArray> properties; // whole boxes: hvcC, ispe, colr, pixi, …
};

// Takes the primary picture out of a file from the encoder in three steps: pitm names the item,
// ipma with ipco gives its properties, and iloc says where its bytes lie. The other items are
// stepped over.
Coded codedPicture(const QByteArray& file)
{
    const QByteArray meta = child(file, "meta").mid(12); // past size, type, version and flags
    const std::uint16_t primary = be16(child(meta, "pitm"), 12);
    const QByteArray iprp = child(meta, "iprp").mid(8);
    // Kept in file order, as ipma refers to properties by their place in ipco, counted from 1.
    std::vector<QByteArray> ipco;
    for (const auto& [name, whole] : children(child(iprp, "ipco").mid(8)))
        ipco.push_back(whole);
    Coded coded;
    const QByteArray ipma = child(iprp, "ipma");
    const int ipmaVersion = ipma[8];
    // The lowest flag bit widens each association from one byte to two.
    const bool wideIndex = (ipma[11] & 1) != 0;
    qsizetype at = 16;
    // The entries differ in length, so those of other items are read through as well, to find
    // where the next one starts.
    for (std::uint32_t entries = be32(ipma, 12); entries > 0; --entries) {
        const std::uint32_t item = ipmaVersion < 1 ? be16(ipma, at) : be32(ipma, at);
        at += ipmaVersion < 1 ? 2 : 4;
        const int count = uchar(ipma[at++]);
        for (int i = 0; i < count; ++i) {
            // The top bit says whether the property is essential, and the rest is its index. It is
            // masked off here, and heifFile() sets it anew by the property's type.
            const int index = wideIndex ? be16(ipma, at) & 0x7fff : uchar(ipma[at]) & 0x7f;
            at += wideIndex ? 2 : 1;
            if (item == primary)
                coded.properties.push_back(ipco.at(std::size_t(index - 1)));
        }
    }
    // The encoder writes iloc version 0 or 1 with 4-byte offsets and lengths and a base offset of 0 or 4.
    const QByteArray iloc = child(meta, "iloc");
    const int ilocVersion = iloc[8];
    // Byte 12 holds the widths of offsets and lengths, four bits each, and byte 13 the width of
    // the base offset above that of the extent index. The steps below rely on 4, 4, 0 or 4, and no
    // index, so any other layout is refused rather than misread.
    const int baseBytes = uchar(iloc[13]) >> 4;
    if (uchar(iloc[12]) != 0x44 || (baseBytes != 0 && baseBytes != 4) || (ilocVersion >= 1 && (iloc[13] & 0xf) != 0))
        throw std::runtime_error("an iloc of another layout");
    at = 16;
    for (int items = be16(iloc, 14); items > 0; --items) {
        const std::uint16_t item = be16(iloc, at);
        at += 2 + (ilocVersion >= 1 ? 2 : 0) + 2; // item, construction method, data reference
        // Extent offsets count from the base, which is taken as 0 where the box has no such field.
        const std::uint32_t base = baseBytes == 4 ? be32(iloc, at) : 0;
        at += baseBytes;
        const int extents = be16(iloc, at);
        at += 2;
        // Each extent is an offset and a length of 4 bytes each. In a version 1 box with a base,
        // the first extent starts 12 bytes into its entry: 2 for the item, 2 for the method, 2 for
        // the reference, 4 for the base and 2 for the count.
        for (int e = 0; e < extents; ++e, at += 8) {
            if (item == primary)
                coded.data += file.mid(base + be32(iloc, at), be32(iloc, at + 4));
        }
    }
    return coded;
}

// One entry of a file that heifFile() writes. The id ties together the item's places in iinf,
// iloc, ipma and iref, so it has to be unique in the file and not 0, which heifFile() takes as "no
// alpha".
struct Item {
    std::uint16_t id;
    const char* type;
    QByteArray data;
    // Whole boxes, in the order in which the item is to list them; for transforms that is also the
    // order in which they apply.
    std::vector<QByteArray> properties;
};

/// A HEIC file of `items`, the first the primary, with `tiles` the grid's pictures when the first is a grid,
/// and `alpha` the item that is the first one's alpha, where not 0.
QByteArray heifFile(const std::vector<Item>& items, const std::vector<std::uint16_t>& tiles, std::uint16_t alpha = 0)
{
    // The major brand, a minor version of 0, then the compatible brands: 28 bytes with the header.
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + u32(0) + "mif1heicmiaf");
    QByteArray iinf = u16(std::uint16_t(items.size()));
    // The tiles of a grid are hidden, as phones write them: no picture of their own.
    for (const Item& item : items) {
        const bool hidden = std::find(tiles.begin(), tiles.end(), item.id) != tiles.end();
        // An item's entry: its id, no protection, its type and an empty name, which is just the
        // closing zero byte. Flag 1 marks the item as hidden.
        iinf += fullBox("infe", 2, hidden ? 1 : 0, u16(item.id) + u16(0) + item.type + QByteArray(1, '\0'));
    }
    QByteArray iref;
    if (!tiles.empty()) {
        // The reference runs from the grid to its tiles. Their order here decides their places,
        // row by row from the top left.
        QByteArray dimg = u16(items.front().id) + u16(std::uint16_t(tiles.size()));
        for (const std::uint16_t tile : tiles)
            dimg += u16(tile);
        iref = fullBox("iref", 0, 0, box("dimg", dimg));
    }
    // The reference runs from the alpha to the picture it belongs to, not the other way. It
    // replaces a grid's reference, so a caller gives either tiles or an alpha.
    if (alpha != 0)
        iref = fullBox("iref", 0, 0, box("auxl", u16(alpha) + u16(1) + u16(items.front().id)));
    // Each distinct property once, in the order first met; hvcC and the transforms essential.
    std::vector<QByteArray> properties;
    // In version 0 with no flags, each item has a 16-bit id, a count byte and one byte per
    // property.
    QByteArray ipma = u32(std::uint32_t(items.size()));
    for (const Item& item : items) {
        ipma += u16(item.id) + QByteArray(1, char(item.properties.size()));
        for (const QByteArray& property : item.properties) {
            // Properties are compared as whole boxes, so the ispe that the four tiles of the grid
            // have in common is stored once and referred to four times.
            std::size_t index = 0;
            while (index < properties.size() && properties[index] != property)
                ++index;
            if (index == properties.size())
                properties.push_back(property);
            const QByteArray type = property.mid(4, 4);
            const bool essential = type == "hvcC" || type == "irot" || type == "imir" || type == "clap";
            // The top bit marks the property as essential and the lower seven hold its index from
            // 1, so a file can have at most 127 distinct properties. An essential property at
            // index 3 gives 0x83.
            ipma += char((essential ? 0x80 : 0) | int(index + 1));
        }
    }
    QByteArray ipco;
    for (const QByteArray& property : properties)
        ipco += property;
    const QByteArray iprp = box("iprp", box("ipco", ipco) + fullBox("ipma", 0, 0, ipma));
    // Builds the meta box for coded data that starts at `dataStart` in the file. Each offset takes
    // 4 bytes whatever its value, so the box has the same length for every start.
    const auto meta = [&](std::uint32_t dataStart) {
        QByteArray iloc = QByteArray(1, '\x44') + QByteArray(1, '\0') + u16(std::uint16_t(items.size()));
        std::uint32_t offset = dataStart;
        for (const Item& item : items) {
            // Each entry has the id, data reference 0 for this same file, and a single extent with
            // its offset and length. The offsets add up in item order, so mdat has to join the
            // data in that order too.
            iloc += u16(item.id) + u16(0) + u16(1) + u32(offset) + u32(std::uint32_t(item.data.size()));
            offset += std::uint32_t(item.data.size());
        }
        return fullBox("meta", 0, 0,
                       fullBox("hdlr", 0, 0, u32(0) + "pict" + u32(0) + u32(0) + u32(0) + QByteArray(1, '\0'))
                           + fullBox("pitm", 0, 0, u16(items.front().id)) + fullBox("iloc", 0, 0, iloc)
                           + fullBox("iinf", 0, 0, iinf) + iref + iprp);
    };
    // The offsets in meta depend on its own length. A first build with a start of 0 measures it;
    // the data then begins after ftyp, meta and the 8 bytes of mdat's header, and the second build
    // writes the true offsets.
    const auto start = std::uint32_t(ftyp.size() + meta(0).size() + 8);
    QByteArray mdat;
    for (const Item& item : items)
        mdat += item.data;
    return ftyp + meta(start) + box("mdat", mdat);
}

/// The properties of `type` among `properties`: one or none.
std::vector<QByteArray> propertiesOf(const std::vector<QByteArray>& properties, const char* type)
{
    std::vector<QByteArray> found;
    for (const QByteArray& p : properties) {
        if (p.mid(4, 4) == type)
            found.push_back(p);
    }
    return found;
}

// The picture's size as a property. The grid needs one of its own with the output size, as its
// tiles' boxes give 64 × 64.
QByteArray ispe(int width, int height)
{
    return fullBox("ispe", 0, 0, u32(std::uint32_t(width)) + u32(std::uint32_t(height)));
}

// Codes four tiles as separate files, takes each picture out and joins them under a grid item. The
// tiles cover 128 × 128, and the output size cuts 8 columns off the right and 28 rows off the
// bottom.
QByteArray grid()
{
    // The grid comes first because heifFile() makes the first item the primary; its data and
    // properties are filled in once the tiles are known.
    std::vector<Item> items{{1, "grid", {}, {}}};
    std::vector<std::uint16_t> tiles;
    // The tiles' colour, where the encoder gave it a box of its own (else it stands in the coded stream).
    std::vector<QByteArray> colr;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            const Coded tile = codedPicture(encodeOne(Codec::Hevc, kGridTile, kGridTile, 8, false, 1, Content::Gradient,
                                                      column * kGridTile, row * kGridTile));
            // Ids 2 to 5, row by row, as 1 is the grid's: the tile at row 1, column 0 gets 4.
            const auto id = std::uint16_t(2 + row * 2 + column);
            items.push_back({id, "hvc1", tile.data, tile.properties});
            tiles.push_back(id);
            // A clap on a tile would mean that the coded picture is larger than the tile, and the
            // seams of the grid would no longer be where the tests expect them.
            if (!propertiesOf(tile.properties, "clap").empty())
                throw std::runtime_error("the encoder cropped a tile of whole blocks");
            // The four tiles are encoded with the same settings, so the last one's box stands for
            // all of them.
            colr = propertiesOf(tile.properties, "colr");
        }
    }
    // version 0, 16-bit sizes, rows and columns less one, then the output size.
    items.front().data = QByteArray(1, '\0') + QByteArray(1, '\0') + QByteArray(1, char(1)) + QByteArray(1, char(1))
                         + u16(kGridWidth) + u16(kGridHeight);
    items.front().properties = {ispe(kGridWidth, kGridHeight)};
    // The grid is the item that is shown, so it gets the colour description as well; nothing is
    // added where the tiles had none.
    items.front().properties.insert(items.front().properties.end(), colr.begin(), colr.end());
    return heifFile(items, tiles);
}

/// samplePixel() of 8 bits with alpha, the alpha a picture of its own stored in limited range (alpha a as
/// 16 + a × 219 / 255) and saying so in its own colr box.
QByteArray limitedAlpha()
{
    // samplePixel() gives the same red, green and blue with alpha or without, so the colour
    // picture can be coded without one and the alpha made apart.
    const Coded colour = codedPicture(encodeOne(Codec::Hevc, kLimitedAlphaWidth, kLimitedAlphaHeight, 8, false));
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder), "no encoder");
    check(heif_encoder_set_lossless(encoder, 1), "heif_encoder_set_lossless");
    heif_image* image = nullptr;
    check(heif_image_create(kLimitedAlphaWidth, kLimitedAlphaHeight, heif_colorspace_monochrome, heif_chroma_monochrome,
                            &image),
          "heif_image_create");
    check(heif_image_add_plane(image, heif_channel_Y, kLimitedAlphaWidth, kLimitedAlphaHeight, 8),
          "heif_image_add_plane");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_Y, &stride);
    for (int y = 0; y < kLimitedAlphaHeight; ++y)
        for (int x = 0; x < kLimitedAlphaWidth; ++x)
            plane[y * stride + x] = uint8_t(limitedAlphaStored(samplePixel(x, y, 8, true).alpha));
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->macOS_compatibility_workaround = 0;
    check(heif_context_encode_image(context, image, encoder, options, nullptr), "heif_context_encode_image");
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    const QByteArray alphaFile = written(context);
    heif_context_free(context);
    // Just the coded bytes and the properties are used from this file; its own boxes are dropped.
    Coded alpha = codedPicture(alphaFile);
    // Its own colour description: BT.709, the sRGB curve, BT.601's matrix, limited range.
    std::vector<QByteArray> properties;
    for (const QByteArray& property : alpha.properties) {
        // Any description from the encoder is left out, so that the limited-range one added below
        // is the item's only one.
        if (property.mid(4, 4) != "colr")
            properties.push_back(property);
    }
    // The URN names the auxiliary picture as alpha. It is a C string in the box, so its 26
    // characters are followed by a zero byte.
    properties.push_back(fullBox("auxC", 0, 0, QByteArray("urn:mpeg:hevc:2015:auxid:1", 26) + QByteArray(1, '\0')));
    // The range flag is the top bit of the last byte, so a zero byte says limited range.
    properties.push_back(box("colr", QByteArray("nclx") + u16(1) + u16(13) + u16(6) + QByteArray(1, '\0')));
    return heifFile({{1, "hvc1", colour.data, colour.properties}, {2, "hvc1", alpha.data, properties}}, {}, 2);
}

// Adds crop, turn and mirror to one coded picture as properties, leaving the pixels as they are.
// The 40 × 24 crop becomes 24 × 40 by the turn, and the mirror keeps that size.
QByteArray transforms(bool listedFirst)
{
    const Coded picture
        = codedPicture(encodeOne(Codec::Hevc, kTransformsSide, kTransformsSide, 8, false, 1, Content::Gradient));
    // A clap from the encoder would come on top of the one added below, and the crop would no
    // longer be the one the tests work out.
    if (!propertiesOf(picture.properties, "clap").empty())
        throw std::runtime_error("the encoder cropped a picture of whole blocks");
    std::vector<QByteArray> properties = picture.properties;
    // The aperture as whole fractions: width, height, then the offsets of its centre from the picture's.
    const auto fraction = [](int numerator, int denominator) {
        return u32(std::uint32_t(numerator)) + u32(std::uint32_t(denominator));
    };
    // The offsets are measured in halves, so that a centre between two pixels stays exact. Across,
    // 2 × 6 + 40 − 64 gives −12 halves, 6 pixels left of the centre; down, 2 × 10 + 24 − 64 gives
    // −20 halves, 10 pixels up. The negative numerators are stored in two's complement.
    properties.push_back(box("clap", fraction(kCropWidth, 1) + fraction(kCropHeight, 1)
                                         + fraction(2 * kCropLeft + kCropWidth - kTransformsSide, 2)
                                         + fraction(2 * kCropTop + kCropHeight - kTransformsSide, 2)));
    // The value counts quarter turns anticlockwise. Crop, turn and mirror are added in the order
    // they apply, and exchanging any two could show another picture.
    properties.push_back(box("irot", QByteArray(1, char(1))));
    properties.push_back(box("imir", QByteArray(1, char(0))));
    // Some encoders list the transforms before the coding set-up and ispe.
    if (listedFirst)
        std::rotate(properties.begin(), properties.end() - 3, properties.end());
    // heifFile() numbers properties as it meets them, so moving the transforms to the front
    // changes ipco as well as the item's list: they then get indexes 1 to 3.
    return heifFile({{1, "hvc1", picture.data, properties}}, {});
}

// Replaces a file of that name. A short write counts as a failure, so a cut-off fixture does not
// pass for a whole one.
void write(const QDir& folder, const char* name, const QByteArray& bytes)
{
    QFile file(folder.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error(std::string("cannot write ") + name);
}

} // namespace

// Writes one fixture after another and stops at the first failure, leaving the files already
// written in place. The status is 0 when all are written, 1 after a failure and 2 for a wrong
// command line.
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        check(heif_init(nullptr), "heif_init");
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        // Makes the folder with any missing parents, and succeeds as well when it is already
        // there.
        if (!folder.mkpath(QStringLiteral(".")))
            throw std::runtime_error("cannot make the folder");
        // The plain fixtures come straight from the table that the tests read too, so a new row
        // there needs no code here.
        for (const Encoded& e : kEncoded)
            write(folder, e.file, encodeOne(e.codec, e.width, e.height, e.bits, e.alpha, e.orientation));
        write(folder, kGradientAvifFile,
              encodeOne(Codec::Av1, kGradientAvifSide, kGradientAvifSide, 8, false, 1, Content::Gradient));
        write(folder, kGridFile, grid());
        write(folder, kTransformsFile, transforms(false));
        write(folder, kTransformsFirstFile, transforms(true));
        write(folder, kLimitedAlphaFile, limitedAlpha());
        write(folder, kSeveralFile, several());
        for (const ColourEncoded& e : kColourEncoded)
            write(folder, e.file, encodeColour(e));
        for (const LimitedGrey& g : kLimitedGrey)
            write(folder, g.file, encodeLimitedGrey(g));
        heif_deinit();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
