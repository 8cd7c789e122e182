// SPDX-License-Identifier: MIT
#include "processing/ColourConversion.h"

#include <QThread>
#include <QtGlobal>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace tessly {

namespace {

// What the engine may hold beyond the profile itself: the optimised 8-bit transform (a 33³ table of 16-bit
// samples and the curves beside it) and the pipelines it is made from, with room to spare.
constexpr std::size_t kFixedBudgetBytes = std::size_t{16} << 20;
// A profile's tags are read into structures a few times their stored size at most (curves and tables as
// 16-bit or float samples).
constexpr std::size_t kBytesPerProfileByte = 16;
// Rows converted per call, and the fewest rows a thread is started for.
constexpr int kRowsPerCall = 16;
constexpr int kRowsPerThread = 256;
constexpr int kMostThreads = 8;
// The reference white of PQ and HLG pictures, in cd/m², which SDR white stands for; and HLG's peak.
constexpr double kHdrReferenceWhite = 203.0;
constexpr double kPqPeak = 10000.0;
constexpr double kHlgPeak = 1000.0;
constexpr double kHlgSystemGamma = 1.2;
constexpr int kHdrCurveSamples = 4096;

// The heap the engine takes from, counted against a budget; beyond it an allocation fails as if the memory
// were not there, and the engine gives up on the profile. Each block carries its size before it.
struct Budget {
    std::size_t limit = 0;
    std::atomic<std::size_t> used{0};
    std::atomic<std::size_t> peak{0};
};

constexpr std::size_t kHeader = 16;

Budget* budgetOf(cmsContext context)
{
    // The context itself is allocated before it has user data: with a null context.
    return context == nullptr ? nullptr : static_cast<Budget*>(cmsGetContextUserData(context));
}

void* budgetMalloc(cmsContext context, cmsUInt32Number size)
{
    Budget* budget = budgetOf(context);
    if (budget != nullptr) {
        const std::size_t now = budget->used.fetch_add(size) + size;
        if (now > budget->limit) {
            budget->used.fetch_sub(size);
            return nullptr;
        }
        std::size_t peak = budget->peak.load();
        while (now > peak && !budget->peak.compare_exchange_weak(peak, now)) { }
    }
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (block == nullptr) {
        if (budget != nullptr)
            budget->used.fetch_sub(size);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
}

void budgetFree(cmsContext context, void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    cmsUInt32Number size = 0;
    std::memcpy(&size, block, sizeof size);
    if (Budget* budget = budgetOf(context))
        budget->used.fetch_sub(size);
    std::free(block);
}

void* budgetRealloc(cmsContext context, void* pointer, cmsUInt32Number size)
{
    void* fresh = budgetMalloc(context, size);
    if (fresh == nullptr || pointer == nullptr)
        return fresh;
    cmsUInt32Number old = 0;
    std::memcpy(&old, static_cast<unsigned char*>(pointer) - kHeader, sizeof old);
    std::memcpy(fresh, pointer, std::min(old, size));
    budgetFree(context, pointer);
    return fresh;
}

// The engine reports a profile it cannot read here, and nowhere else: the profile is then ignored.
void ignoreError(cmsContext, cmsUInt32Number, const char*) { }

struct ContextClose {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformClose {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
struct CurveClose {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextClose>;
using Profile = std::unique_ptr<void, ProfileClose>;
using Transform = std::unique_ptr<void, TransformClose>;
using Curve = std::unique_ptr<cmsToneCurve, CurveClose>;

// RGB32 as it lies in memory: B, G, R and the opaque byte, which the transform leaves alone.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr cmsUInt32Number kPixelType = TYPE_BGRA_8;
#else
constexpr cmsUInt32Number kPixelType = TYPE_ARGB_8;
#endif

double pqToLight(double signal)
{
    constexpr double m1 = 2610.0 / 16384.0;
    constexpr double m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0;
    constexpr double c2 = 2413.0 / 4096.0 * 32.0;
    constexpr double c3 = 2392.0 / 4096.0 * 32.0;
    const double p = std::pow(signal, 1.0 / m2);
    return kPqPeak * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

// HLG's inverse camera curve, then its display gamma for a 1000 cd/m² screen, channel by channel.
double hlgToLight(double signal)
{
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    const double scene = signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - c) / a) + b) / 12.0;
    return kHlgPeak * std::pow(scene, kHlgSystemGamma);
}

Curve transferCurve(cmsContext context, const ColourDescription& description)
{
    switch (description.transfer) {
    case Transfer::SRgb: {
        const cmsFloat64Number parameters[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        return Curve(cmsBuildParametricToneCurve(context, 4, parameters));
    }
    case Transfer::Bt709: {
        const cmsFloat64Number parameters[] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
        return Curve(cmsBuildParametricToneCurve(context, 4, parameters));
    }
    case Transfer::Gamma:
        if (!(description.gamma > 0.1 && description.gamma < 10.0))
            return nullptr;
        return Curve(cmsBuildGamma(context, description.gamma));
    case Transfer::Linear:
        return Curve(cmsBuildGamma(context, 1.0));
    case Transfer::Pq:
    case Transfer::Hlg: {
        // Light relative to the reference white, clipped at it: the SDR picture keeps the HDR picture's
        // mid-tones as its maker graded them and loses only the highlights above paper white.
        std::vector<cmsFloat32Number> samples(kHdrCurveSamples);
        for (int i = 0; i < kHdrCurveSamples; ++i) {
            const double signal = double(i) / (kHdrCurveSamples - 1);
            const double light = description.transfer == Transfer::Pq ? pqToLight(signal) : hlgToLight(signal);
            samples[std::size_t(i)] = cmsFloat32Number(std::clamp(light / kHdrReferenceWhite, 0.0, 1.0));
        }
        return Curve(cmsBuildTabulatedToneCurveFloat(context, cmsUInt32Number(samples.size()), samples.data()));
    }
    }
    return nullptr;
}

Profile profileOfPrimaries(cmsContext context, const ColourDescription& description)
{
    const Chromaticities& c = *description.chromaticities;
    for (const double v : c) {
        if (!(v > 0.0 && v < 1.0))
            return nullptr;
    }
    const cmsCIExyY white = {c[6], c[7], 1.0};
    const cmsCIExyYTRIPLE primaries = {{c[0], c[1], 1.0}, {c[2], c[3], 1.0}, {c[4], c[5], 1.0}};
    const Curve curve = transferCurve(context, description);
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return Profile(cmsCreateRGBProfileTHR(context, &white, &primaries, curves));
}

bool usableAsSource(cmsHPROFILE profile, cmsColorSpaceSignature space)
{
    if (cmsGetColorSpace(profile) != space)
        return false;
    switch (cmsGetDeviceClass(profile)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
        return true;
    default:
        return false;
    }
}

// Whether the transform leaves every colour of a grid over the cube, and every grey, within a level.
bool movesNothing(cmsHTRANSFORM transform)
{
    constexpr int kSteps = 18; // 0, 15, …, 255
    std::vector<std::uint32_t> colours;
    colours.reserve(kSteps * kSteps * kSteps + 256);
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b)
                colours.push_back(qRgb(r * 15, g * 15, b * 15));
    for (int v = 0; v < 256; ++v)
        colours.push_back(qRgb(v, v, v));
    std::vector<std::uint32_t> converted(colours.size());
    cmsDoTransform(transform, colours.data(), converted.data(), cmsUInt32Number(colours.size()));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto off = [&](int (*channel)(QRgb)) { return std::abs(channel(colours[i]) - channel(converted[i])); };
        if (off(qRed) > 1 || off(qGreen) > 1 || off(qBlue) > 1)
            return false;
    }
    return true;
}

// Whether a matrix profile's colorants and curves are sRGB's own, within what 8 bits show: a quick answer
// that spares making the transform for the sRGB profiles that cameras and editors embed. Near black, sRGB's
// curve turns a small error of light into several levels, hence the tight colorants.
bool matrixOfSrgb(cmsHPROFILE source, cmsHPROFILE srgb)
{
    constexpr double kColorantTolerance = 0.0002;
    constexpr double kLevelTolerance = 0.5 / 255.0;
    if (cmsIsMatrixShaper(source) == 0)
        return false;
    for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        const auto* own = static_cast<const cmsCIEXYZ*>(cmsReadTag(source, tag));
        const auto* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tag));
        if (own == nullptr || theirs == nullptr || std::abs(own->X - theirs->X) > kColorantTolerance
            || std::abs(own->Y - theirs->Y) > kColorantTolerance || std::abs(own->Z - theirs->Z) > kColorantTolerance)
            return false;
    }
    const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
    if (srgbCurve == nullptr)
        return false;
    const Curve encode(cmsReverseToneCurve(srgbCurve));
    if (!encode)
        return false;
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, tag));
        if (curve == nullptr)
            return false;
        for (int v = 0; v < 256; ++v) {
            const cmsFloat32Number level = cmsFloat32Number(v) / 255.0f;
            if (std::abs(cmsEvalToneCurveFloat(encode.get(), cmsEvalToneCurveFloat(curve, level)) - level)
                > kLevelTolerance)
                return false;
        }
    }
    return true;
}

// One description's engine state: its context (with the budget), and the transform once made.
class Conversion {
public:
    explicit Conversion(const ColourDescription& description, cmsUInt32Number inputType = kPixelType)
    {
        budget_.limit = kFixedBudgetBytes + std::size_t(description.icc.size()) * kBytesPerProfileByte;
        cmsPluginMemHandler memory{};
        memory.base.Magic = cmsPluginMagicNumber;
        memory.base.ExpectedVersion = LCMS_VERSION;
        memory.base.Type = cmsPluginMemHandlerSig;
        memory.MallocPtr = budgetMalloc;
        memory.FreePtr = budgetFree;
        memory.ReallocPtr = budgetRealloc;
        context_.reset(cmsCreateContext(&memory, &budget_));
        if (!context_)
            return;
        cmsSetLogErrorHandlerTHR(context_.get(), ignoreError);
        make(description, inputType);
    }

    [[nodiscard]] cmsHTRANSFORM transform() const { return transform_.get(); }
    /// A transform was made, or none was needed: the picture is sRGB already.
    [[nodiscard]] bool usable() const { return transform_ != nullptr || srgb_; }
    [[nodiscard]] bool srgb() const { return srgb_; }
    [[nodiscard]] const Budget& budget() const { return budget_; }

private:
    void make(const ColourDescription& description, cmsUInt32Number inputType)
    {
        const cmsContext context = context_.get();
        Profile source;
        if (!description.icc.isEmpty()) {
            source.reset(cmsOpenProfileFromMemTHR(context, description.icc.constData(),
                                                  cmsUInt32Number(description.icc.size())));
        } else if (description.chromaticities) {
            source = profileOfPrimaries(context, description);
        }
        const bool cmyk = T_COLORSPACE(inputType) == PT_CMYK;
        if (!source || !usableAsSource(source.get(), cmyk ? cmsSigCmykData : cmsSigRgbData))
            return;
        const Profile srgb(cmsCreate_sRGBProfileTHR(context));
        if (!srgb)
            return;
        if (!cmyk && matrixOfSrgb(source.get(), srgb.get())) {
            srgb_ = true;
            return;
        }
        // Only a table can differ by intent; a matrix profile gives the colorimetric mapping for each.
        const bool perceptualTable = cmsIsCLUT(source.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) != 0;
        const cmsUInt32Number intent = perceptualTable ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
        // No one-pixel cache: it is written by every call, and the rows are converted on several threads.
        cmsUInt32Number flags = cmsFLAGS_NOCACHE;
        if (!perceptualTable)
            flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
        transform_.reset(
            cmsCreateTransformTHR(context, source.get(), inputType, srgb.get(), kPixelType, intent, flags));
        if (transform_ && !cmyk)
            srgb_ = movesNothing(transform_.get());
    }

    Budget budget_;
    Context context_;
    Transform transform_;
    bool srgb_ = false;
};

void convertRows(cmsHTRANSFORM transform, QImage& picture, int top, int bottom)
{
    const auto width = cmsUInt32Number(picture.width());
    const auto stride = cmsUInt32Number(picture.bytesPerLine());
    for (int y = top; y < bottom; y += kRowsPerCall) {
        const int rows = std::min(kRowsPerCall, bottom - y);
        uchar* first = picture.scanLine(y);
        cmsDoTransformLineStride(transform, first, first, width, cmsUInt32Number(rows), stride, stride, 0, 0);
    }
}

} // namespace

struct CmykToSrgb::State {
    explicit State(const ColourDescription& description, bool inverted)
        : conversion(description, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8)
    {
    }
    Conversion conversion;
};

CmykToSrgb::CmykToSrgb(const QByteArray& icc, bool inverted)
{
    if (icc.isEmpty())
        return;
    ColourDescription description;
    description.icc = icc;
    state_ = std::make_unique<State>(description, inverted);
}

CmykToSrgb::~CmykToSrgb() = default;

bool CmykToSrgb::usable() const { return state_ && state_->conversion.transform() != nullptr; }

void CmykToSrgb::convert(const uchar* cmyk, std::uint32_t* out, int pixels) const
{
    Q_ASSERT(usable());
    cmsDoTransform(state_->conversion.transform(), cmyk, out, cmsUInt32Number(pixels));
    // The transform writes colour only: the pixels are opaque.
    for (int i = 0; i < pixels; ++i)
        out[i] |= 0xff000000u;
}

int conversionThreads(int rows)
{
    return std::clamp(std::min(QThread::idealThreadCount(), rows / kRowsPerThread), 1, kMostThreads);
}

bool convertToSrgb(QImage& picture, const ColourDescription& description)
{
    if (description.empty() || picture.isNull())
        return false;
    Q_ASSERT(picture.format() == QImage::Format_RGB32);
    const Conversion conversion(description);
    if (!conversion.usable() || conversion.srgb())
        return false;
    // Writes through scanLine() below may not detach the picture onto a copy on each thread.
    picture.bits();
    const int height = picture.height();
    const int threads = conversionThreads(height);
    const auto bandTop = [&](int i) { return int(std::int64_t{height} * i / threads); };
    // A band whose thread could not start is converted here afterwards, so that no row is left out.
    std::vector<std::atomic<bool>> done(static_cast<std::size_t>(threads));
    const auto convertBand = [&](int i) {
        convertRows(conversion.transform(), picture, bandTop(i), bandTop(i + 1));
        done[std::size_t(i)] = true;
    };
    // Plain threads: a QThread sets up an event dispatcher, which the locked-in decoder may not create.
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(convertBand, i);
        } catch (const std::system_error&) {
            break;
        }
    }
    convertBand(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (int i = 1; i < threads; ++i) {
        if (!done[std::size_t(i)])
            convertBand(i);
    }
    return true;
}

ColourProbe probeColourDescription(const ColourDescription& description)
{
    if (description.empty())
        return {true, true, 0, 0};
    const Conversion conversion(description);
    return {conversion.usable(), conversion.srgb(), conversion.budget().peak.load(), conversion.budget().limit};
}

} // namespace tessly
