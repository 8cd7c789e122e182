// SPDX-License-Identifier: MIT
// The face detector's module: dlib's HOG frontal face detector, whose model is compiled into dlib itself.
#include "processing/FaceModule.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define TESSLY_FACES_EXPORT extern "C" __declspec(dllexport)
#else
#define TESSLY_FACES_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using Pyramid = dlib::pyramid_down<6>;
// The pyramid's first levels search the picture as it is, the rest a copy shrunk by this many levels: two
// halves of about the same work, one for each of two threads.
constexpr unsigned long kFineLevels = 2;

// The detector split into its two halves: the fine one searches the picture's first levels for the smaller
// faces, the coarse one the shrunk copy for the larger. Each half is run by one thread at a time. (Not "near"
// and "far", which windows.h defines away.)
struct Detectors {
    dlib::frontal_face_detector fine;
    dlib::frontal_face_detector coarse;
};

Detectors buildDetectors()
{
    dlib::frontal_face_detector whole = dlib::get_frontal_face_detector();
    std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
    for (unsigned long i = 0; i < whole.num_detectors(); ++i)
        weights.push_back(whole.get_w(i));
    dlib::frontal_face_detector::image_scanner_type scanner;
    scanner.copy_configuration(whole.get_scanner());
    scanner.set_max_pyramid_levels(kFineLevels);
    return {dlib::frontal_face_detector(scanner, whole.get_overlap_tester(), weights), std::move(whole)};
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
    std::vector<dlib::rect_detection> fineFound;
    std::vector<dlib::rect_detection> coarseFound;
    Pyramid pyramid;
    // The shrunk copy for the coarse half (the larger faces), made as the pyramid itself makes its levels.
    dlib::array2d<unsigned char> shrunk;
    auto searchCoarse = [&] {
        dlib::array2d<unsigned char> level;
        pyramid(grey, level);
        for (unsigned long i = 1; i < kFineLevels; ++i) {
            pyramid(level, shrunk);
            dlib::swap(level, shrunk);
        }
        detectors.coarse(level, coarseFound);
    };
    std::exception_ptr coarseFailure;
    if (std::thread::hardware_concurrency() >= 2) {
        std::thread helper([&] {
            try {
                searchCoarse();
            } catch (...) {
                coarseFailure = std::current_exception();
            }
        });
        try {
            detectors.fine(grey, fineFound);
        } catch (...) {
            helper.join();
            throw;
        }
        helper.join();
    } else {
        detectors.fine(grey, fineFound);
        searchCoarse();
    }
    if (coarseFailure)
        std::rethrow_exception(coarseFailure);

    for (dlib::rect_detection& found : coarseFound)
        found.rect = pyramid.rect_up(found.rect, static_cast<unsigned int>(kFineLevels));
    // The two halves' detections together, without the overlaps that one whole search would not have kept.
    std::vector<dlib::rect_detection> all = std::move(fineFound);
    all.insert(all.end(), coarseFound.begin(), coarseFound.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.detection_confidence > b.detection_confidence; });
    const dlib::test_box_overlap overlaps = detectors.fine.get_overlap_tester();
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
