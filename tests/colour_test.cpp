// SPDX-License-Identifier: MIT
#include "processing/ColourConversion.h"
#include "processing/PictureLoader.h"
#include "support/ColourFixtures.h"
#include "support/HeifFixtures.h"
#include "support/HeifSamples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tessly {
namespace {

using test::TestProfile;
namespace heif = test::heif;

// What the picture should come out as: converted by its profile with an intent, or as decoded.
enum class Expect { Perceptual, Colorimetric, Unchanged };

// One row of the table behind ColourOnTheWayIn. The profile is a callable that the test body runs,
// so listing the rows builds no profile bytes. The rows are aggregate initialisers and depend on
// the order of these fields; chunk stands last, so a row can leave it out and take the default.
struct ProfileCase {
    const char* name;
    const char* format; ///< "jpeg", "png", "tiff" or "webp"
    std::function<QByteArray()> profile;
    Expect expect;
    // A JPEG segment states its length in 16 bits, so a chunk and its header together must stay
    // below 65,536 bytes, which 60000 does. encodedWithProfile reads this for JPEG alone; the
    // other formats ignore it.
    int chunk = 60000; ///< bytes of the profile in each JPEG segment
};

// GoogleTest finds this overload by argument-dependent lookup and puts the row's name in its
// messages. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

// JPEG and PNG hand the profile's bytes to their fixture helpers, while other formats go through
// Qt's writer. That last path needs a profile Qt can parse: fromIccProfile gives an invalid colour
// space for one it does not support, and the file would then carry no usable profile. Rows with
// damaged profiles therefore belong to the JPEG path, as they do in the table.
QByteArray encodedWithProfile(const QImage& image, const ProfileCase& c, const QByteArray& profile)
{
    if (std::string(c.format) == "jpeg")
        return test::withJpegProfile(test::plainJpeg(image), profile, c.chunk);
    if (std::string(c.format) == "png")
        return test::pngWithProfile(image, profile);
    QImage tagged = image;
    // setColorSpace only labels the image and leaves the pixel values alone. convertToColorSpace
    // would change the numbers here, and the loader would then have a different picture to
    // convert.
    tagged.setColorSpace(QColorSpace::fromIccProfile(profile));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, c.format);
    writer.setQuality(100);
    EXPECT_TRUE(writer.write(tagged)) << writer.errorString().toStdString();
    return bytes;
}

// The picture as its reader decodes it, with no colour handling.
QImage plainDecode(const QString& file)
{
    // A failed read gives a null image, and converting that gives a null image again, so the
    // caller has to check for null before it compares. RGB32 gives the comparisons one pixel
    // layout whatever format the file decodes to.
    QImageReader reader(file);
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

class ColourOnTheWayIn : public ::testing::TestWithParam<ProfileCase> {
protected:
    QString write(const QByteArray& bytes) const
    {
        // The name has no suffix, so the reader in plainDecode has to tell the format from the
        // content. One fixed name is enough, because GoogleTest makes a new fixture, and so a new
        // directory, for each test.
        const QString file = dir.filePath(QStringLiteral("picture"));
        QFile out(file);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function must
        // return the path. The QFile closes when the function ends, so the bytes are on disk
        // before a caller reads them.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    QTemporaryDir dir;
};

// The same file is read twice: by Qt without colour handling and by LoadPicture. Little CMS then
// converts the plain decode, so encoding loss is present on both sides and cannot cause a
// difference. Comparing with colourfulImage itself would mix JPEG loss into the result.
TEST_P(ColourOnTheWayIn, EqualsLittleCmsOfTheDecodedPixelsOrTheDecodeItself)
{
    const ProfileCase& c = GetParam();
    const QByteArray profile = c.profile();
    const QString file = write(encodedWithProfile(test::colourfulImage(), c, profile));
    const QImage decoded = plainDecode(file);
    ASSERT_FALSE(decoded.isNull());
    const QImage loaded = LoadPicture(file).image();
    // An unchanged picture must match exactly, not within a level, because a conversion that
    // nearly cancels out still rounds pixels. The early return is needed too: the rows with a
    // grey, cut or oversized profile offer nothing the RGB reference below could convert from.
    if (c.expect == Expect::Unchanged) {
        EXPECT_EQ(test::largestDifference(loaded, decoded), 0);
        return;
    }
    // The intent matters where a profile holds a table for each intent: the TableBased row expects
    // the perceptual one, the matrix rows relative colorimetric. One level of difference is left
    // for rounding between the two conversions.
    const QImage reference = test::lcmsConverted(
        decoded, profile, c.expect == Expect::Perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC);
    EXPECT_LE(test::largestDifference(loaded, reference), 1);
    // The conversion shows: saturated colours move by far more than a level.
    EXPECT_GE(test::largestDifference(loaded, decoded), 10);
}

QByteArray profileOf(TestProfile which) { return test::testProfile(which); }

// The two misnamed profiles form a pair: P3 content called sRGB must be converted, and sRGB
// content called P3 must not. The chunk of 97 bytes makes the loader join many segments; a
// 500-byte profile would need six. JPEG counts profile segments in one byte, so 255 of them at 97
// bytes carry at most 24,735 bytes. Row names become test names and may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ColourOnTheWayIn,
    ::testing::Values(
        ProfileCase{"JpegDisplayP3v4", "jpeg", [] { return profileOf(TestProfile::DisplayP3); }, Expect::Colorimetric},
        ProfileCase{"JpegDisplayP3v2", "jpeg", [] { return profileOf(TestProfile::DisplayP3V2); },
                    Expect::Colorimetric},
        ProfileCase{"JpegAdobeRgb", "jpeg", [] { return profileOf(TestProfile::AdobeRgb); }, Expect::Colorimetric},
        ProfileCase{"JpegSplitOverManySegments", "jpeg", [] { return profileOf(TestProfile::DisplayP3); },
                    Expect::Colorimetric, 97},
        ProfileCase{"JpegTableBasedTakesItsPerceptualTable", "jpeg", [] { return profileOf(TestProfile::TableBased); },
                    Expect::Perceptual},
        ProfileCase{"JpegP3ContentNamedSrgb", "jpeg", [] { return profileOf(TestProfile::P3NamedSrgb); },
                    Expect::Colorimetric},
        ProfileCase{"JpegSrgbContentNamedP3", "jpeg", [] { return profileOf(TestProfile::SrgbNamedP3); },
                    Expect::Unchanged},
        ProfileCase{"JpegGreyProfile", "jpeg", [] { return profileOf(TestProfile::Grey); }, Expect::Unchanged},
        ProfileCase{"JpegTruncatedProfile", "jpeg",
                    [] { return test::truncatedProfile(profileOf(TestProfile::DisplayP3)); }, Expect::Unchanged},
        ProfileCase{"JpegHugeTagCount", "jpeg", [] { return test::hugeTagCountProfile(); }, Expect::Unchanged},
        ProfileCase{"JpegHugeTable", "jpeg", [] { return test::hugeTableProfile(); }, Expect::Unchanged},
        ProfileCase{"PngDisplayP3", "png", [] { return profileOf(TestProfile::DisplayP3); }, Expect::Colorimetric},
        ProfileCase{"PngAdobeRgb", "png", [] { return profileOf(TestProfile::AdobeRgb); }, Expect::Colorimetric},
        ProfileCase{"TiffDisplayP3", "tiff", [] { return profileOf(TestProfile::DisplayP3); }, Expect::Colorimetric},
        ProfileCase{"WebpAdobeRgb", "webp", [] { return profileOf(TestProfile::AdobeRgb); }, Expect::Colorimetric}),
    [](const ::testing::TestParamInfo<ProfileCase>& param) { return std::string(param.param.name); });

// Derived for write and dir alone. Its tests are TEST_F and have no parameter, so they must not
// call GetParam, which aborts outside a parameterised test.
class PngChromaticities : public ColourOnTheWayIn { };

TEST_F(PngChromaticities, WithoutAProfileConvertByCHrmAndGama)
{
    // Adobe RGB's primaries with D65 white, and a gamma of 1.8.
    const std::uint32_t chrm[8] = {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000};
    // PNG stores these values times 100,000, in the order white, red, green, blue, with x before
    // y. So 31270 stands for 0.3127, and a gAMA of 55556 is the encoding exponent 0.55556, whose
    // inverse is the decoding gamma of 1.8.
    const QString file = write(test::pngWithChromaticities(test::colourfulImage(), chrm, 55556));
    const QImage decoded = plainDecode(file);
    const QImage loaded = LoadPicture(file).image();

    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // The curve of a profile runs from stored value to light, so it takes the inverse of gAMA:
    // 100000 / 55556 is about 1.8. Passing 0.55556 itself would brighten the reference instead of
    // darkening it.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 100000.0 / 55556.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE stated = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps its own copy of the curve. The three entries point to one curve, so it is
    // freed once.
    cmsFreeToneCurve(curve);
    // Saved in two calls: the first has no buffer and only reports the size, the second fills a
    // buffer of that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(stated, nullptr, &size);
    QByteArray profile(qsizetype(size), '\0');
    cmsSaveProfileToMem(stated, profile.data(), &size);
    cmsCloseProfile(stated);

    EXPECT_LE(test::largestDifference(loaded, test::lcmsConverted(decoded, profile, INTENT_RELATIVE_COLORIMETRIC)), 1);
    EXPECT_GE(test::largestDifference(loaded, decoded), 10);
}

// A gAMA of 45455 means a plain 2.2 power, which is close to the sRGB curve but not equal to it.
// The pixels must still come through untouched, so a loader that converted by the plain power
// would fail here.
TEST_F(PngChromaticities, SrgbsOwnValuesChangeNothing)
{
    const std::uint32_t chrm[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    const QString file = write(test::pngWithChromaticities(test::colourfulImage(), chrm, 45455));
    EXPECT_EQ(test::largestDifference(LoadPicture(file).image(), plainDecode(file)), 0);
}

// Profiles that would have the colour engine allocate far beyond their size are given up before that.
TEST(ColourEngineMemory, StaysNearWhatTheProfileSizeSuggests)
{
    struct Case {
        const char* name;
        QByteArray profile;
        bool usable;
    };
    const Case cases[] = {
        {"DisplayP3", test::testProfile(TestProfile::DisplayP3), true},
        {"TableBased", test::testProfile(TestProfile::TableBased), true},
        {"HugeTable", test::hugeTableProfile(), false},
        {"HugeTagCount", test::hugeTagCountProfile(), false},
    };
    // The limit of 24 shifted by 20 bits is 25,165,824 bytes, about a quarter of what the large
    // table needs. It therefore fails if such a table is allocated at all, even when the profile
    // is rejected afterwards. The srgb flag must be false for the unusable profiles as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourDescription description;
        description.icc = c.profile;
        const ColourProbe probe = probeColourDescription(description);
        EXPECT_EQ(probe.usable, c.usable);
        EXPECT_FALSE(probe.srgb);
        // The 255³ table would take 99 MB; what a usable one takes is a few megabytes.
        EXPECT_LT(probe.peakBytes, std::size_t{24} << 20);
    }
}

// sRGB by what the profile holds, whatever it is called: only that is spared the conversion.
TEST(ColourEngine, KnowsSrgbByItsContentNotItsName)
{
    const auto probed = [](TestProfile which) {
        ColourDescription description;
        description.icc = test::testProfile(which);
        return probeColourDescription(description);
    };
    // The name and the content disagree in both profiles, so a check by name would get both wrong.
    // The usable check is needed beside the false srgb, because a profile that was given up also
    // reports srgb as false.
    EXPECT_TRUE(probed(TestProfile::SrgbNamedP3).srgb);
    EXPECT_FALSE(probed(TestProfile::P3NamedSrgb).srgb);
    EXPECT_TRUE(probed(TestProfile::P3NamedSrgb).usable);
    // No ICC bytes here: the chromaticities alone, with the other fields left at their defaults,
    // must be enough to be recognised as sRGB.
    ColourDescription nclx709;
    nclx709.chromaticities = kSrgbChromaticities;
    EXPECT_TRUE(probeColourDescription(nclx709).srgb);
}

// The pixels the colour fixtures store, decoded losslessly.
QImage storedHeifSamples()
{
    // The pixels are computed by samplePixel and not read from a file, so the reference in
    // HeifColours does not depend on a HEIF decoder. qRgb keeps the low eight bits of each
    // channel, so the samples have to lie within 0 to 255.
    QImage image(heif::kColourWidth, heif::kColourHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const heif::Sample s = heif::samplePixel(x, y, 8, false);
            image.setPixel(x, y, qRgb(int(s.red), int(s.green), int(s.blue)));
        }
    }
    return image;
}

// Takes ownership of the curve and frees it, so a caller passes a newly built one and does not
// touch it again. The same curve serves red, green and blue, and the white point is fixed at D65.
QByteArray profileOfPrimaries(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

const cmsCIExyYTRIPLE kBt2020 = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};

cmsToneCurve* srgbCurve()
{
    // Type 4 of Little CMS takes g, a, b, c, d and gives (a·x + b)^g from d upwards and c·x below.
    // For x = 0.5 that is (0.4739 + 0.0521)^2.4, about 0.214; at 0.02 the straight part gives 0.02
    // / 12.92, about 0.0015.
    const cmsFloat64Number parameters[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

// PQ as the tone map is documented: light over 203 cd/m², clipped at 1.
cmsToneCurve* pqToneMap()
{
    std::vector<cmsFloat32Number> samples(4096);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The signal runs from 0 to 1 in 4095 steps. At i = 0 the difference below is negative,
        // and a fractional power of it would be NaN, hence the max with 0. At the last sample e is
        // 1, the quotient is 0.1640625 / 0.1640625, and the light is 10000 cd/m².
        const double e = std::pow(double(i) / double(samples.size() - 1), 32.0 / 2523.0);
        const double light
            = 10000.0 * std::pow(std::max(e - 0.8359375, 0.0) / (18.8515625 - 18.6875 * e), 8192.0 / 1305.0);
        // The last sample would be 10000 / 203, about 49, and is cut to 1. From roughly 58 % of
        // the signal upwards the curve is flat, so brighter values all come out the same.
        samples[i] = cmsFloat32Number(std::min(light / 203.0, 1.0));
    }
    return cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(samples.size()), samples.data());
}

// The file name serves three times: it selects the fixture, names the file on disk with its
// suffix, and yields the test's name.
struct HeifColourCase {
    const char* file;
    std::function<QByteArray()> profile; ///< what the reference converts from
};

void PrintTo(const HeifColourCase& c, std::ostream* os) { *os << c.file; }

class HeifColours : public ::testing::TestWithParam<HeifColourCase> { };

TEST_P(HeifColours, EqualLittleCmsOfTheStoredPixels)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(GetParam().file));
    {
        // The inner block closes the file before LoadPicture opens it; otherwise buffered bytes
        // could still be missing from the disk.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(test::heifFixture(GetParam().file));
    }
    const QImage stored = storedHeifSamples();
    const QImage loaded = LoadPicture(file).image();
    // The reference starts from the computed pixels, so the fixtures must hold them without loss:
    // any coding error would count against the single level allowed.
    const QImage reference = test::lcmsConverted(stored, GetParam().profile(), INTENT_RELATIVE_COLORIMETRIC);
    EXPECT_LE(test::largestDifference(loaded, reference), 1);
    EXPECT_GE(test::largestDifference(loaded, stored), 10);
}

// bt2020.avif and pq.avif share their primaries and differ only in the curve, so a failure in just
// one of them points to the transfer handling.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, HeifColours,
    ::testing::Values(HeifColourCase{"p3.heic", [] { return profileOf(TestProfile::DisplayP3); }},
                      HeifColourCase{"adobergb.heic", [] { return profileOf(TestProfile::AdobeRgb); }},
                      HeifColourCase{"p3.avif", [] { return profileOf(TestProfile::DisplayP3); }},
                      HeifColourCase{"bt2020.avif", [] { return profileOfPrimaries(kBt2020, srgbCurve()); }},
                      HeifColourCase{"pq.avif", [] { return profileOfPrimaries(kBt2020, pqToneMap()); }}),
    [](const ::testing::TestParamInfo<HeifColourCase>& param) {
        // GoogleTest does not accept a dot in a test name, so p3.heic becomes p3_heic. The suffix
        // has to stay, as p3.avif would otherwise get the same name.
        std::string name = param.param.file;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// The profile path under damage: every profile of a seed corpus cut at many lengths, with bytes flipped and
// its header and tag table's numbers set to extremes, is read without a crash, a print or a heap beyond its
// budget; a JPEG carrying each still opens. (The sanitizer build runs this too.)
TEST(ColourEngineUnderDamage, CutAndMutatedProfilesNeverCrashOrOverspend)
{
    std::vector<QByteArray> seeds;
    for (const TestProfile which : {TestProfile::DisplayP3, TestProfile::DisplayP3V2, TestProfile::AdobeRgb,
                                    TestProfile::TableBased, TestProfile::Grey})
        seeds.push_back(test::testProfile(which));
    seeds.push_back(test::hugeTableProfile());
    std::vector<QByteArray> corpus;
    // A fixed start for a 32-bit xorshift generator, so every run builds the same corpus and the
    // index in a failure's trace leads back to the same profile. The start must not be 0, because
    // xorshift never leaves 0.
    std::uint32_t noise = 2463534242u;
    const auto next = [&] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return noise;
    };
    for (const QByteArray& seed : seeds) {
        // For a seed of 1000 bytes the step is 25, giving lengths 0, 25 and so on up to 975; the
        // empty profile is included, the whole one is not. Without the minimum of 1, a seed under
        // 40 bytes would give a step of 0 and an endless loop.
        for (qsizetype cut = 0; cut < seed.size(); cut += std::max<qsizetype>(1, seed.size() / 40))
            corpus.push_back(seed.first(cut));
        for (int i = 0; i < 60; ++i) {
            QByteArray mutated = seed;
            for (int flips = 1 + int(next() % 8); flips > 0; --flips)
                mutated[qsizetype(next() % std::uint32_t(mutated.size()))] = char(next());
            corpus.push_back(mutated);
        }
        // The header's size, the tag count, and each tag's offset and size at their extremes.
        const qsizetype tags = std::min<qsizetype>(qFromBigEndian<quint32>(seed.constData() + 128), 40);
        // Offset 0 holds the profile's size and 128 the tag count. The tag table starts at 132
        // with 12 bytes per entry: signature, offset, size. For t = 2 the entry is at 156, so its
        // offset field is at 160 and its size field at 164.
        std::vector<qsizetype> fields = {0, 128};
        for (qsizetype t = 0; t < tags; ++t) {
            fields.push_back(132 + t * 12 + 4);
            fields.push_back(132 + t * 12 + 8);
        }
        for (const qsizetype at : fields) {
            for (const quint32 value : {0u, 1u, 0x7fffffffu, 0xffffffffu, quint32(seed.size())}) {
                QByteArray mutated = seed;
                // A tag count can promise more entries than the seed has bytes, so fields beyond
                // the end are skipped instead of written outside the buffer. ICC numbers are
                // big-endian.
                if (at + 4 <= mutated.size()) {
                    qToBigEndian(value, mutated.data() + at);
                    corpus.push_back(mutated);
                }
            }
        }
    }
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(i);
        ColourDescription description;
        description.icc = corpus[i];
        const ColourProbe probe = probeColourDescription(description);
        // Nothing is expected of probe.usable, since a flipped byte may leave a profile valid.
        // What must hold for all of them is the budget.
        EXPECT_LE(probe.peakBytes, probe.budgetBytes);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("damaged.jpg"));
    const QByteArray jpeg = test::plainJpeg(test::colourfulImage(16, 8));
    // Takes the profiles at 0, 7, 14 and so on through the whole loader. Only the size is
    // compared, because a damaged profile that is still usable may change the colours.
    for (std::size_t i = 0; i < corpus.size(); i += 7) {
        SCOPED_TRACE(i);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(test::withJpegProfile(jpeg, corpus[i], 200));
        // Closed by hand, since LoadPicture reads the file while this QFile is still in scope.
        out.close();
        EXPECT_EQ(LoadPicture(file).image().size(), QSize(16, 8));
    }
}

// CMYK JPEGs: Photoshop's, stored inverted with Adobe's segment, and plain ones; through their CMYK profile
// where they carry one, else by the naive inversion of their inks.
TEST(CmykJpeg, ComesInThroughItsProfileOrANaiveInversion)
{
    constexpr int kWidth = 40;
    constexpr int kHeight = 24;
    const std::vector<std::uint8_t> inks = test::cmykSamples(kWidth, kHeight);
    const QByteArray cmyk = test::testProfile(TestProfile::Cmyk);
    // The last row carries a profile for three channels, which cannot describe four inks, so the
    // naive inversion is expected although a profile is present.
    const struct {
        const char* name;
        bool adobe;
        QByteArray profile;
        bool throughProfile;
    } cases[] = {
        {"Adobe, no profile", true, {}, false},
        {"plain, no profile", false, {}, false},
        {"Adobe, CMYK profile", true, cmyk, true},
        {"plain, CMYK profile", false, cmyk, true},
        {"Adobe, an RGB profile", true, test::testProfile(TestProfile::DisplayP3), false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = test::cmykJpeg(inks, kWidth, kHeight, c.adobe, c.profile);
        const QString file = dir.filePath(QStringLiteral("cmyk.jpg"));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(jpeg);
        }
        // Both references start from the inks as decoded from this JPEG, not from the ones it was
        // made of, so compression loss does not count as a colour error.
        const std::vector<std::uint8_t> stored = test::decodedCmyk(jpeg);
        QImage expected(kWidth, kHeight, QImage::Format_RGB32);
        if (c.throughProfile) {
            cmsHPROFILE source = cmsOpenProfileFromMem(c.profile.constData(), cmsUInt32Number(c.profile.size()));
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            // Adobe's files store 255 for no ink, which is the reversed layout; in the plain
            // layout 255 is full ink. Swapping the two would give a negative.
            cmsHTRANSFORM transform = cmsCreateTransform(source, c.adobe ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb,
                                                         TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
            ASSERT_NE(transform, nullptr);
            for (int y = 0; y < kHeight; ++y) {
                cmsDoTransform(transform, stored.data() + std::size_t(y) * kWidth * 4, expected.scanLine(y), kWidth);
                // Little CMS leaves the fourth byte of the output alone and a new QImage is
                // uninitialised, so the byte is set to the opaque value RGB32 expects.
                for (int x = 0; x < kWidth; ++x)
                    expected.setPixel(x, y, expected.pixel(x, y) | 0xff000000u);
            }
            cmsDeleteTransform(transform);
            cmsCloseProfile(srgb);
            cmsCloseProfile(source);
        } else {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const std::uint8_t* s = stored.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
                    // The share of light an ink lets through. With Adobe's storage, a cyan byte of
                    // 128 and a black byte of 204 give 255 · 0.502 · 0.8, so red is 102. In a
                    // plain file, 51 and 102 give 255 · 0.8 · 0.6, so red is 122.
                    const auto left = [&](int i) { return c.adobe ? s[i] / 255.0 : 1.0 - s[i] / 255.0; };
                    const auto channel = [&](int i) { return int(std::lround(255.0 * left(i) * left(3))); };
                    expected.setPixel(x, y, qRgb(channel(0), channel(1), channel(2)));
                }
            }
        }
        EXPECT_LE(test::largestDifference(LoadPicture(file).image(), expected), 1);
    }
}

} // namespace
} // namespace tessly
