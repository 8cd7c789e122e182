// SPDX-License-Identifier: MIT
#include "ColourOpen.h"

#include "FirstOpen.h"
#include "Floors.h"
#include "Photo.h"
#include "Programs.h"
#include "Session.h"

#include "app/Form1.h"
#include "app/Prompts.h"
#include "processing/ColourConversion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QThread>

#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace tessly::bench {

namespace {

// Takes over `profile`: the handle is closed here, so a caller must not use or close it
// afterwards.
QByteArray savedProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // With a null buffer Little CMS only reports the size needed; the second call then fills a
    // buffer of exactly that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray displayP3()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // Type 4 is two-part: (aX + b)^g from d upwards and cX below, the parameters in the order g,
    // a, b, c, d. So 1.0 gives (1/1.055 + 0.055/1.055)^2.4 = 1, and at the join 0.04045 / 12.92 is
    // about 0.0031.
    const cmsFloat64Number parameters[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile holds its own copy of the curve, so the one object passed for all three channels
    // is freed once.
    cmsFreeToneCurve(curve);
    return savedProfile(profile);
}

// `jpeg` with `profile` in APP2 segments right after its start.
QByteArray withProfile(const QByteArray& jpeg, const QByteArray& profile)
{
    // A JPEG segment states its length in 16 bits, at most 65535. A full chunk with its 16 bytes
    // of header makes 60016, which fits.
    constexpr qsizetype kChunk = 60000;
    // Rounds up: 60000 bytes take one segment, 60001 take two. An empty profile gives none, and
    // the JPEG comes back unchanged. The count is written as one byte, so it must stay within 255.
    const qsizetype count = (profile.size() + kChunk - 1) / kChunk;
    QByteArray segments;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray part = profile.mid(i * kChunk, kChunk);
        // The length counts its own two bytes, the 12 of the identifier and the two of number and
        // count, but not the marker. A part of 500 bytes gives 516, written as 02 04.
        const qsizetype length = 2 + 12 + 2 + part.size();
        segments += QByteArray("\xff\xe2", 2) + char(length >> 8) + char(length & 0xff);
        // The explicit 12 keeps the identifier's closing zero byte, which belongs to the format.
        // Segments are numbered from 1.
        segments += QByteArray("ICC_PROFILE\0", 12) + char(i + 1) + char(count) + part;
    }
    // The first two bytes are the start-of-image marker, which must stay in front; `jpeg` must
    // hold at least those.
    return jpeg.first(2) + segments + jpeg.sliced(2);
}

// cmsDoTransform over every row of `image`, shared among the loader's threads as it shares them.
double transformMilliseconds(cmsHTRANSFORM transform, QImage& image, int threads)
{
    const int height = image.height();
    const auto band = [&](int i) {
        // The product is taken in 64 bits. Each band ends where the next begins, so no row is
        // missed or converted twice: 10 rows on 3 threads give 0–3, 3–6 and 6–10.
        const int top = int(std::int64_t{height} * i / threads);
        const int bottom = int(std::int64_t{height} * (i + 1) / threads);
        for (int y = top; y < bottom; ++y)
            cmsDoTransform(transform, image.scanLine(y), image.scanLine(y), cmsUInt32Number(image.width()));
    };
    // Done before the clock starts, so that its own cost stays out of the figure.
    evictCaches();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QThread>> helpers;
    // The calling thread takes band 0 itself, so one thread means no helper at all. Starting the
    // helpers is part of the time measured.
    for (int i = 1; i < threads; ++i) {
        helpers.emplace_back(QThread::create(band, i));
        helpers.back()->start();
    }
    band(0);
    // The helpers use `band` and the image by reference, and a QThread must not be destroyed while
    // it runs, so all are joined before returning.
    for (const auto& helper : helpers)
        helper->wait();
    return double(clock.nsecsElapsed()) / 1e6;
}

bool printFloors(const QString& photo, const QByteArray& profile)
{
    std::optional<DecodeFloor> decoded = decodeFloor(photo);
    if (!decoded)
        return false;
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Both sides have four bytes a pixel, which lets a row be converted in place. Without the
    // one-pixel cache, a run of equal pixels costs as much as any other.
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    // The transform no longer needs the profiles once made; closing them before the null check
    // releases them on failure too.
    cmsCloseProfile(source);
    cmsCloseProfile(srgb);
    if (transform == nullptr)
        return false;
    // The fastest of a few passes, each from main memory: the least the conversion could cost.
    constexpr int kPasses = 3;
    double shared = 1e300;
    double one = 1e300;
    for (int pass = 0; pass < kPasses; ++pass) {
        // Each pass overwrites the pixels, so the next converts its output; only the times are
        // used.
        shared = std::min(shared,
                          transformMilliseconds(transform, decoded->image, conversionThreads(decoded->image.height())));
        one = std::min(one, transformMilliseconds(transform, decoded->image, 1));
    }
    cmsDeleteTransform(transform);
    std::printf("colour.floor %.6f\ncolour.floor.one %.6f\n", shared, one);
    return true;
}

} // namespace

int runColourOpen(const QString& photo, int width, int height, bool floor, int argc, char** argv)
{
    // Must precede the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    evictCaches();
    OpenPrompts prompts;
    prompts.file = photo;
    Form1 window(prompts);
    window.show();
    // The window reads its files through the build's decoder, started once the first frame is shown.
    waitAsAUserWould();
    // Evicted again, since starting up and showing the window have refilled the caches.
    evictCaches();
    QElapsedTimer clock;
    clock.start();
    // click() runs the connected slots before it returns; processEvents then handles what they
    // left queued, so both count.
    window.Command1->click();
    QApplication::processEvents();
    std::printf("colour.first %.6f\n", double(clock.nsecsElapsed()) / 1e6);
    if (window.Image1->control().Picture().image().size() != QSize(width, height) || prompts.messages != 0) {
        std::fprintf(stderr, "開く did not open the photo at %d x %d\n", width, height);
        return 1;
    }
    // Runs after the click's figure is taken, so that the floor's own decoding cannot warm
    // anything for it.
    if (floor && !printFloors(photo, displayP3()))
        return 1;
    return 0;
}

bool benchColourOpen(const QString& folder, int runs, bool smoke)
{
    const QSize size = smoke ? QSize(640, 480) : QSize(6000, 4000);
    const QString plain = folder + QStringLiteral("/colour-srgb.jpg");
    if (!writePhoto(plain, size.width(), size.height()))
        return false;
    QFile plainFile(plain);
    if (!plainFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray jpeg = plainFile.readAll();
    cmsHPROFILE srgbProfile = cmsCreate_sRGBProfile();
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        bool floor;
    } photos[] = {
        {"sRGB, no profile", plain, {}, false},
        {"sRGB profile", folder + QStringLiteral("/colour-srgb-profile.jpg"),
         withProfile(jpeg, savedProfile(srgbProfile)), false},
        {"Display P3 profile", folder + QStringLiteral("/colour-p3.jpg"), withProfile(jpeg, displayP3()), true},
    };
    for (const auto& photo : photos) {
        // The plain photo is already on disk and has no bytes here; opening it for writing would
        // empty it.
        if (photo.bytes.isEmpty())
            continue;
        QFile out(photo.file);
        if (!out.open(QIODevice::WriteOnly) || out.write(photo.bytes) != photo.bytes.size())
            return false;
    }
    QMap<QString, std::vector<double>> figures;
    // The three kinds take turns, so that the machine's drift falls on each alike.
    for (int run = 0; run < (smoke ? 1 : runs); ++run) {
        for (const auto& photo : photos) {
            QByteArray output;
            // Starts this same program again for a single click. The "-" keeps the number of
            // arguments the same when no floor is wanted.
            if (!runProgram(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--colour-open"), photo.file, QString::number(size.width()),
                             QString::number(size.height()),
                             photo.floor ? QStringLiteral("floor") : QStringLiteral("-")},
                            QProcessEnvironment::systemEnvironment(), &output))
                return false;
            for (const QByteArray& line : output.split('\n')) {
                const QList<QByteArray> parts = line.trimmed().split(' ');
                // Only lines of a name and a number count, which also drops the empty piece after
                // the last newline. "colour.first 12.5" from the second photo is filed under "sRGB
                // profile/colour.first".
                if (parts.size() == 2)
                    figures[QString::fromLatin1(photo.name) + QLatin1Char('/') + QString::fromLatin1(parts[0])]
                        .push_back(parts[1].toDouble());
            }
        }
    }
    // The names passed in must match those in `photos` letter for letter; another name finds an
    // empty list.
    const auto figure = [&](const char* photo, const char* what) {
        return median(figures.value(QString::fromLatin1(photo) + QLatin1Char('/') + QString::fromLatin1(what)));
    };
    std::printf("\nColour on the way in: JPEG %d x %d = %.1f MP, %d fresh process(es) each; times in ms, medians\n",
                size.width(), size.height(), double(size.width()) * size.height() / 1e6, smoke ? 1 : runs);
    for (const auto& photo : photos)
        std::printf("  開く first click, %-20s %9.2f\n", photo.name, figure(photo.name, "colour.first"));
    const double plainOpen = figure("sRGB, no profile", "colour.first");
    const double srgbOpen = figure("sRGB profile", "colour.first");
    const double p3Open = figure("Display P3 profile", "colour.first");
    // For example, with a plain 開く of 200 ms, 210 with the sRGB profile, 260 with P3 and a floor
    // of 40, the P3 photo costs 50 more than the sRGB one, 1.25 x floor, and the sRGB profile adds
    // 5.0 %.
    const double floor = figure("Display P3 profile", "colour.floor");
    std::printf("  floor: cmsDoTransform over the rows on %d thread(s) %9.2f (on one thread %.2f)\n",
                conversionThreads(size.height()), floor, figure("Display P3 profile", "colour.floor.one"));
    // Qt's reader reads a JPEG's profile for itself, as it did before any conversion: the sRGB-profile photo,
    // whose profile is as large and converts nothing, stands for the P3 photo's 開く without conversion.
    std::printf("  P3 開く over the sRGB-profile photo's %.2f = %.2f x floor (goal at most 1.15); over the plain "
                "photo's %.2f = %.2f x floor\n",
                p3Open - srgbOpen, (p3Open - srgbOpen) / floor, p3Open - plainOpen, (p3Open - plainOpen) / floor);
    std::printf("  sRGB profile's 開く grows by %.2f (%.1f %% of the plain photo's)\n", srgbOpen - plainOpen,
                100.0 * (srgbOpen - plainOpen) / plainOpen);
    // The goals are printed, not enforced: a missed one still returns true.
    return true;
}

} // namespace tessly::bench
