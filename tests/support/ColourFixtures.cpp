// SPDX-License-Identifier: MIT
#include "support/ColourFixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtEndian>

#include <lcms2.h>

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tessly::test {

namespace {

// Makes the colour profiles, tagged JPEG and PNG files and reference conversions that colour tests
// compare against. lcms2 builds the sound profiles, and saved turns each handle into bytes and
// closes it; the broken ones are edited or assembled byte by byte. Other functions put a profile
// or chromaticities into an encoded picture by inserting segments or chunks right after its
// opening bytes. lcmsConverted and decodedCmyk give results straight from lcms2 and libjpeg, and
// largestDifference measures how far two pictures are apart.
const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

// Takes over the handle: the caller must not use or close it afterwards. The first save, without a
// buffer, only finds the size; the second fills the bytes.
QByteArray saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (profile == nullptr || !cmsSaveProfileToMem(profile, nullptr, &size))
        throw std::runtime_error("lcms2 cannot save the profile");
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The tag keeps its own copy of the text, so the text is freed here.
void describe(cmsHPROFILE profile, const char* name)
{
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", name);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
}

// Takes over `curve`, which serves all three channels; the profile holds copies of it, so it is
// freed once here.
cmsHPROFILE matrixProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* name)
{
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&kD65, &primaries, curves);
    cmsFreeToneCurve(curve);
    describe(profile, name);
    return profile;
}

cmsToneCurve* srgbCurve()
{
    // In the order of lcms2's type 4 curve: g, a, b, c, d. From d upwards the result is (a * x +
    // b) ^ g, below it c * x. For x = 0.5 that is (0.555 / 1.055) ^ 2.4, about 0.214.
    const cmsFloat64Number parameters[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// Red, green and blue, each as x, y and Y. The three sets have the same blue and differ in the
// other primaries.
const cmsCIExyYTRIPLE kP3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
const cmsCIExyYTRIPLE kAdobe = {{0.640, 0.330, 1.0}, {0.210, 0.710, 1.0}, {0.150, 0.060, 1.0}};
const cmsCIExyYTRIPLE kBt709 = {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};

cmsHPROFILE p3(const char* name) { return matrixProfile(kP3, srgbCurve(), name); }
cmsHPROFILE adobe() { return matrixProfile(kAdobe, cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)"); }

// Called by lcms2 for each grid point of a table, with the transform as `cargo`. Returning 0 would
// stop the sampling.
int toLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    cmsDoTransform(cargo, in, out, 1);
    return 1;
}

// A 17-point table from `source`'s colours to the Lab space, as an A2B tag holds it.
cmsPipeline* tableOf(cmsHPROFILE source)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // NOOPTIMIZE keeps lcms2 from replacing the steps by a precalculated table, so the grid is
    // filled with directly computed colours.
    cmsHTRANSFORM transform
        = cmsCreateTransform(source, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    // 17 points for each of 3 inputs make 4913 grid points, empty until the sampling on the next
    // line.
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(table, toLab, transform, 0);
    // As an A2B tag stores it: curves, the table, curves (here identities).
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The pipeline now owns the stage and frees it, so it is not freed separately.
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    // Takes over `source` as well, which lets callers pass a newly made profile directly.
    cmsCloseProfile(source);
    return pipeline;
}

cmsHPROFILE tableBased()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    describe(profile, "Table RGB");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // The two intents hold different colours on purpose: perceptual gives Adobe RGB, relative
    // colorimetric Display P3. The result of a conversion therefore shows which table was used.
    cmsPipeline* perceptual = tableOf(adobe());
    cmsPipeline* colorimetric = tableOf(p3("Display P3"));
    cmsWriteTag(profile, cmsSigAToB0Tag, perceptual);
    cmsWriteTag(profile, cmsSigAToB1Tag, colorimetric);
    // Writing a tag copies the pipeline, so both originals are still to be freed.
    cmsPipelineFree(perceptual);
    cmsPipelineFree(colorimetric);
    return profile;
}

void putBigEndian(QByteArray& bytes, qsizetype at, quint32 value) { qToBigEndian(value, bytes.data() + at); }

std::uint32_t crc32Of(QByteArrayView bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    putBigEndian(chunk, 0, quint32(data.size()));
    chunk += QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    // The checksum covers the type and the data but not the length, hence the 4 bytes skipped. The
    // length in turn counts the data alone: a gAMA chunk states 4 and takes 16 bytes.
    putBigEndian(crc, 0, crc32Of(QByteArrayView(chunk).sliced(4)));
    return chunk + crc;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the writer's default in place.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("cannot write the fixture");
    return bytes;
}

int cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    // Naive light per ink, weakened a little: a profile that the naive inversion does not reproduce.
    const auto left = [&](int i) { return 1.0 - 0.85 * in[i] / 65535.0; };
    // Each ink dims its own channel and black dims all three. No ink gives 65535 everywhere, full
    // cyan alone a red of 9830 (15 %), and full cyan with full black a red of 1475.
    cmsUInt16Number rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = cmsUInt16Number(std::lround(65535.0 * left(i) * left(3)));
    cmsDoTransform(cargo, rgb, out, 1);
    return 1;
}

cmsHPROFILE cmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform
        = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // Four inputs, so 9 points each already make 6561 grid points, more than the 17-point RGB
    // table has.
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, cmykToLab, transform, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    describe(profile, "Test CMYK");
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    return profile;
}

// libjpeg's own handler ends the process, and a replacement must not return to the library. The
// exception meets both rules and fails just the one test.
void throwOnError(j_common_ptr) { throw std::runtime_error("libjpeg failed on a fixture"); }

} // namespace

QByteArray testProfile(TestProfile which)
{
    switch (which) {
    case TestProfile::DisplayP3:
        return saved(p3("Display P3"));
    case TestProfile::DisplayP3V2: {
        cmsHPROFILE profile = p3("Display P3");
        // Set before saving, because the version goes into the saved header and decides how lcms2
        // writes the tags.
        cmsSetProfileVersion(profile, 2.1);
        return saved(profile);
    }
    case TestProfile::AdobeRgb:
        return saved(adobe());
    // This case and the next carry each other's name: BT.709 colours called Display P3, and P3
    // colours called sRGB. Code that goes by the description instead of the primaries gets both
    // wrong.
    case TestProfile::SrgbNamedP3:
        return saved(matrixProfile(kBt709, srgbCurve(), "Display P3"));
    case TestProfile::P3NamedSrgb:
        return saved(p3("sRGB IEC61966-2.1"));
    case TestProfile::TableBased:
        return saved(tableBased());
    case TestProfile::Cmyk:
        return saved(cmykProfile());
    case TestProfile::Grey: {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        return saved(profile);
    }
    }
    // Reached only with a value that none of the cases handles.
    return {};
}

// The size in the header still states the full length, twice what is left.
QByteArray truncatedProfile(const QByteArray& profile) { return profile.first(profile.size() / 2); }

QByteArray hugeTagCountProfile()
{
    QByteArray profile = testProfile(TestProfile::DisplayP3);
    // The tag count follows the 128-byte header. The tags themselves stay as they were, so only
    // the count is false.
    putBigEndian(profile, 128, 0xffffffffu);
    return profile;
}

QByteArray hugeTableProfile()
{
    // The header, a one-entry tag table, and an A2B0 of lut16Type whose grid the tag does not hold.
    constexpr qsizetype kTagAt = 144;
    // A grid of 255 points with 3 inputs and 3 outputs would need 255 ^ 3 * 3 * 2 bytes, about 99
    // MB, while the whole tag has 116.
    QByteArray tag("mft2", 4);
    tag += QByteArray(4, '\0');
    tag += QByteArray("\x03\x03\xff\x00", 4); // 3 in, 3 out, 255 grid points
    // The 3 x 3 matrix as 16.16 fixed-point numbers: entries 0, 4 and 8 get 0x10000, which is 1.0,
    // so it is the identity.
    for (int i = 0; i < 9; ++i) {
        QByteArray fixed(4, '\0');
        putBigEndian(fixed, 0, i % 4 == 0 ? 0x10000u : 0u);
        tag += fixed;
    }
    tag += QByteArray("\x00\x02\x00\x02", 4); // two entries a curve
    // The six curves of two 16-bit entries take 24 of these bytes, which leaves 40 for the table.
    tag += QByteArray(64, '\0');
    // 128 bytes of header, 4 for the tag count and 12 for the single entry make 144, where the tag
    // begins.
    QByteArray profile(kTagAt, '\0');
    profile += tag;
    // The stated size is the true one, 260 bytes, so a check of the length alone finds nothing
    // wrong.
    putBigEndian(profile, 0, quint32(profile.size()));
    profile.replace(4, 4, "lcms");
    putBigEndian(profile, 8, 0x02100000u);
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "RGB ");
    profile.replace(20, 4, "Lab ");
    profile.replace(36, 4, "acsp");
    putBigEndian(profile, 68, 0x0000f6d6u); // the PCS illuminant, D50
    putBigEndian(profile, 72, 0x00010000u);
    putBigEndian(profile, 76, 0x0000d32du);
    putBigEndian(profile, 128, 1);
    profile.replace(132, 4, "A2B0");
    putBigEndian(profile, 136, quint32(kTagAt));
    putBigEndian(profile, 140, quint32(tag.size()));
    return profile;
}

QImage colourfulImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // std::max keeps a picture one pixel wide or high from dividing by zero. The last column
        // gets hue 359, and the value steps from 255 down to 135 in fives.
        for (int x = 0; x < width; ++x) {
            // Hue across, from grey to full saturation down, with some lightness change.
            const QColor colour = QColor::fromHsv(x * 359 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                                                  255 - (x + y) % 5 * 30);
            image.setPixel(x, y, colour.rgb());
        }
    }
    return image;
}

QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& profile, int chunk)
{
    // Rounded up: 1000 bytes in chunks of 400 give three segments, the last with 200 bytes. An
    // empty profile gives none, and the JPEG comes back unchanged.
    const qsizetype count = (profile.size() + chunk - 1) / chunk;
    QByteArray segments;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray part = profile.mid(i * chunk, chunk);
        QByteArray segment("\xff\xe2\x00\x00", 4);
        // The marker and the length in one number. The length counts its own 2 bytes, the 12 of
        // the identifier, the 2 of numbering and the part: 400 bytes give 416, written ff e2 01
        // a0. It has 16 bits, so `chunk` may be at most 65519.
        putBigEndian(segment, 0, quint32(0xffe20000u | quint32(2 + 12 + 2 + part.size())));
        segment += QByteArray("ICC_PROFILE\0", 12);
        // The position counts from 1, and it and the total have one byte each, so a profile may
        // take at most 255 segments.
        segment += char(i + 1);
        segment += char(count);
        segments += segment + part;
    }
    // The segments go directly behind the 2-byte start marker, before anything the encoder wrote.
    return jpeg.first(2) + segments + jpeg.sliced(2);
}

QByteArray pngWithProfile(const QImage& image, const QByteArray& profile)
{
    QImage tagged = image;
    tagged.setColorSpace(QColorSpace::fromIccProfile(profile));
    // Fails here rather than return a PNG that might lack the profile under test.
    if (!tagged.colorSpace().isValid())
        throw std::runtime_error("Qt cannot read the profile for its PNG writer");
    return encoded(tagged, "png");
}

QByteArray pngWithChromaticities(const QImage& image, const std::uint32_t (&chrm)[8], std::uint32_t gama)
{
    // The chunks are spliced into the finished file, so the numbers reach it exactly as given.
    // Both must come before the image data, which holds right behind IHDR.
    const QByteArray png = encoded(image, "png");
    QByteArray chrmData(32, '\0');
    for (int i = 0; i < 8; ++i)
        putBigEndian(chrmData, i * 4, chrm[i]);
    QByteArray gamaData(4, '\0');
    putBigEndian(gamaData, 0, gama);
    // After the signature and IHDR (8 + 25 bytes).
    constexpr qsizetype kAfterHeader = 33;
    return png.first(kAfterHeader) + pngChunk("cHRM", chrmData) + pngChunk("gAMA", gamaData) + png.sliced(kAfterHeader);
}

QByteArray plainJpeg(const QImage& image) { return encoded(image, "jpeg", 100); }

std::vector<std::uint8_t> cmykSamples(int width, int height)
{
    std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* s = samples.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            // Cyan rises to the right and magenta downwards, yellow jumps from pixel to pixel (x +
            // y = 3 gives 291 % 256 = 35), and black changes between 0, 90 and 180 in blocks of 4
            // x 4.
            s[0] = std::uint8_t(x * 255 / std::max(1, width - 1));
            s[1] = std::uint8_t(y * 255 / std::max(1, height - 1));
            s[2] = std::uint8_t((x + y) * 97 % 256);
            s[3] = std::uint8_t((x / 4 + y / 4) % 3 * 90);
        }
    }
    return samples;
}

QByteArray cmykJpeg(const std::vector<std::uint8_t>& samples, int width, int height, bool adobe,
                    const QByteArray& profile)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    // Set before the compressor is created, since creating it can already report an error.
    error.error_exit = throwOnError;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that comes first. They also turn the Adobe marker
    // on for CMYK, so `adobe` is applied after them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::uint8_t ink = samples[std::size_t(y) * row.size() + i];
            // Files with the Adobe marker hold their inks inverted: no ink is stored as 255.
            row[i] = adobe ? std::uint8_t(255 - ink) : ink;
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffer and size are final only after jpeg_finish_compress. libjpeg allocated the buffer with
    // malloc and leaves it to the caller, so it is copied and then freed.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return profile.isEmpty() ? bytes : withJpegProfile(bytes, profile);
}

// Gives the samples as the file stores them. Nothing undoes the inversion of a file with the Adobe
// marker, so an ink of 0 comes back near 255.
std::vector<std::uint8_t> decodedCmyk(const QByteArray& jpeg)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    error.error_exit = throwOnError;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Must follow jpeg_read_header, which sets a default here; the output size used below is known
    // only after the start.
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    std::vector<std::uint8_t> samples(std::size_t(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = samples.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return samples;
}

QImage lcmsConverted(const QImage& image, const QByteArray& profile, std::uint32_t intent)
{
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Black point compensation is used for relative colorimetric only; a comparison must use the
    // same setting to match.
    const cmsUInt32Number flags = intent == INTENT_RELATIVE_COLORIMETRIC ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_BGRA_8, srgb, TYPE_BGRA_8, intent, flags);
    if (transform == nullptr)
        throw std::runtime_error("lcms2 cannot make the reference transform");
    // On a little-endian machine an RGB32 pixel lies in memory as blue, green, red, alpha, which
    // is the order of TYPE_BGRA_8. Rows can thus be converted in place, and lcms2 leaves the alpha
    // bytes alone.
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        cmsDoTransform(transform, out.scanLine(y), out.scanLine(y), cmsUInt32Number(out.width()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return out;
}

int largestDifference(const QImage& a, const QImage& b)
{
    // 256 is more than two channels can differ, so pictures of unequal size fail whatever
    // tolerance up to 255 is allowed.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace tessly::test
