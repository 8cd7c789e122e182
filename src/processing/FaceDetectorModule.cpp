// SPDX-License-Identifier: MIT
// The face detector's module: dlib's HOG frontal face detector, its model embedded as dlib serializes it.
#include "processing/FaceModule.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <streambuf>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define TESSLY_FACES_EXPORT extern "C" __declspec(dllexport)
#else
#define TESSLY_FACES_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// The scales the picture is searched at, as dlib's own image pyramid steps them: each 5/6 of the one before,
// down to its smallest level.
constexpr double kLevelStep = 5.0 / 6.0;
constexpr long kSmallestLevel = 64;
constexpr int kThreads = 2;

// One detector for each thread, each searching one scale at a time: the features of a whole pyramid at once
// would take several times the memory of the picture.
struct Detectors {
    std::vector<dlib::frontal_face_detector> perThread;
};

// dlib's own detector, written out when the module was built (tessly_face_model).
const unsigned char kModel[] = {
#include "frontal_face_detector.inc"
};

// Reads the embedded bytes in place.
struct ModelBuffer : std::streambuf {
    ModelBuffer()
    {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(kModel));
        setg(begin, begin, begin + sizeof kModel);
    }
};

Detectors buildDetectors()
{
    ModelBuffer buffer;
    std::istream model(&buffer);
    dlib::frontal_face_detector whole;
    dlib::deserialize(whole, model);
    std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
    for (unsigned long i = 0; i < whole.num_detectors(); ++i)
        weights.push_back(whole.get_w(i));
    dlib::frontal_face_detector::image_scanner_type scanner;
    scanner.copy_configuration(whole.get_scanner());
    scanner.set_max_pyramid_levels(1);
    Detectors detectors;
    detectors.perThread.emplace_back(scanner, whole.get_overlap_tester(), weights);
    while (detectors.perThread.size() < kThreads)
        detectors.perThread.push_back(detectors.perThread.front());
    return detectors;
}

std::mutex builtLock;
std::unique_ptr<Detectors> built;

// A grey image that borrows the caller's rows, read through dlib's generic image interface.
struct GreyView {
    const unsigned char* rows;
    long width;
    long height;
    std::ptrdiff_t stride;
};

// dlib's generic image interface, found by argument-dependent lookup.
long num_rows(const GreyView& image) { return image.height; }
long num_columns(const GreyView& image) { return image.width; }
const void* image_data(const GreyView& image) { return image.rows; }
long width_step(const GreyView& image) { return static_cast<long>(image.stride); }

} // namespace

namespace dlib {

template <>
struct image_traits<GreyView> {
    using pixel_type = unsigned char;
};

} // namespace dlib

namespace {

std::vector<dlib::rect_detection> search(Detectors& detectors, const GreyView& grey)
{
    struct Level {
        long width;
        long height;
        std::vector<dlib::rect_detection> found;
    };
    std::vector<Level> levels;
    const auto width = static_cast<double>(grey.width);
    const auto height = static_cast<double>(grey.height);
    for (double scale = 1; width * scale >= kSmallestLevel && height * scale >= kSmallestLevel; scale *= kLevelStep)
        levels.push_back({std::lround(width * scale), std::lround(height * scale), {}});

    // The threads take the levels in turn, the largest first, each making its level's copy of the picture,
    // searching it and letting it go.
    std::atomic<std::size_t> next{0};
    auto work = [&](dlib::frontal_face_detector& detector) {
        for (std::size_t i = next++; i < levels.size(); i = next++) {
            Level& level = levels[i];
            if (i == 0) {
                detector(grey, level.found);
                continue;
            }
            dlib::array2d<unsigned char> scaled(level.height, level.width);
            dlib::resize_image(grey, scaled);
            detector(scaled, level.found);
        }
    };
    std::exception_ptr helperFailure;
    const bool helped = std::thread::hardware_concurrency() >= 2;
    std::thread helper;
    if (helped) {
        helper = std::thread([&] {
            try {
                work(detectors.perThread[1]);
            } catch (...) {
                helperFailure = std::current_exception();
                next = levels.size();
            }
        });
    }
    try {
        work(detectors.perThread[0]);
    } catch (...) {
        next = levels.size();
        if (helped)
            helper.join();
        throw;
    }
    if (helped)
        helper.join();
    if (helperFailure)
        std::rethrow_exception(helperFailure);

    // Every level's boxes in the picture's pixels, the surest first, without the overlaps that one search of
    // the whole pyramid would not have kept.
    std::vector<dlib::rect_detection> all;
    for (const Level& level : levels) {
        const double toX = static_cast<double>(grey.width) / static_cast<double>(level.width);
        const double toY = static_cast<double>(grey.height) / static_cast<double>(level.height);
        auto back = [](long edge, double to) { return std::lround(static_cast<double>(edge) * to); };
        for (dlib::rect_detection found : level.found) {
            const dlib::rectangle r = found.rect;
            found.rect = dlib::rectangle(back(r.left(), toX), back(r.top(), toY), back(r.right() + 1, toX) - 1,
                                         back(r.bottom() + 1, toY) - 1);
            all.push_back(found);
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.detection_confidence > b.detection_confidence; });
    const dlib::test_box_overlap overlaps = detectors.perThread[0].get_overlap_tester();
    std::vector<dlib::rect_detection> kept;
    for (const dlib::rect_detection& candidate : all) {
        const bool covered = std::any_of(kept.begin(), kept.end(),
                                         [&](const auto& earlier) { return overlaps(earlier.rect, candidate.rect); });
        if (!covered)
            kept.push_back(candidate);
    }
    return kept;
}

} // namespace

TESSLY_FACES_EXPORT int tessly_prepare_faces()
{
    try {
        const std::lock_guard<std::mutex> lock(builtLock);
        if (!built)
            built = std::make_unique<Detectors>(buildDetectors());
        return 0;
    } catch (const std::bad_alloc&) {
        return tessly::kTesslyFacesOutOfMemory;
    } catch (...) {
        return tessly::kTesslyFacesFailed;
    }
}

TESSLY_FACES_EXPORT int tessly_find_faces(const unsigned char* grey, int width, int height, std::ptrdiff_t stride,
                                          TesslyFaceBox* boxes, int capacity)
{
    try {
        const std::lock_guard<std::mutex> lock(builtLock);
        if (!built)
            built = std::make_unique<Detectors>(buildDetectors());
        const std::vector<dlib::rect_detection> found = search(*built, GreyView{grey, width, height, stride});
        const std::size_t written = std::min(found.size(), static_cast<std::size_t>(std::max(capacity, 0)));
        for (std::size_t i = 0; i < written; ++i) {
            const dlib::rectangle& r = found[i].rect;
            boxes[i] = {static_cast<double>(r.left()), static_cast<double>(r.top()), static_cast<double>(r.right() + 1),
                        static_cast<double>(r.bottom() + 1), found[i].detection_confidence};
        }
        return static_cast<int>(std::min<std::size_t>(found.size(), 1U << 30));
    } catch (const std::bad_alloc&) {
        return tessly::kTesslyFacesOutOfMemory;
    } catch (...) {
        return tessly::kTesslyFacesFailed;
    }
}
