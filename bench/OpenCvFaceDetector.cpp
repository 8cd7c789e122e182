// SPDX-License-Identifier: MIT
#include "OpenCvFaceDetector.h"

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <new>
#include <utility>

namespace tessly {

// Runs OpenCV's cascades over a grey picture, in the order given, and merges what they find into
// one list of face boxes. The classifiers are loaded by the first search and kept for later ones,
// in the same order as cascades_, so one index serves both. Boxes from a mirrored pass are turned
// back before merging, and reshaping to the labels' form comes last. OpenCV's errors leave as the
// face search's own exceptions.
struct OpenCvFaceDetector::Loaded {
    std::vector<cv::CascadeClassifier> classifiers;
};

OpenCvFaceDetector::OpenCvFaceDetector(std::vector<OpenCvCascade> cascades, OpenCvSettings settings)
    : cascades_(std::move(cascades))
    , settings_(settings)
{
}

// Defined here because unique_ptr needs the complete Loaded to delete it.
OpenCvFaceDetector::~OpenCvFaceDetector() = default;

namespace {

// Two boxes are one face when their overlap covers half of the smaller: a profile cascade's box and a frontal
// one's of the same face differ in shape and place more than an IoU test forgives.
bool sameFace(const cv::Rect& a, const cv::Rect& b)
{
    // The intersection of disjoint boxes has area 0. A 60 x 60 box inside a 100 x 100 one shares
    // 3600, above the 1800 needed, though their IoU is only 0.36.
    const double shared = (a & b).area();
    return shared >= 0.5 * std::min(a.area(), b.area());
}

} // namespace

std::vector<FaceBox> OpenCvFaceDetector::find(const GreyCopy& grey)
{
    try {
        if (!loaded_) {
            // Filled locally and moved to the member once every cascade is read; a throw midway
            // leaves loaded_ null and the next search starts over.
            auto loaded = std::make_unique<Loaded>();
            for (const OpenCvCascade& cascade : cascades_) {
                loaded->classifiers.emplace_back();
                if (!loaded->classifiers.back().load(cascade.file))
                    throw FaceDetectorMissing("cannot read the cascade " + cascade.file);
            }
            loaded_ = std::move(loaded);
        }
        // The grey copy's rows are read in place; OpenCV only reads them.
        const cv::Mat picture(grey.height, grey.width, CV_8UC1, const_cast<std::uint8_t*>(grey.pixels.data()),
                              static_cast<std::size_t>(grey.width));
        cv::Mat mirror;
        const cv::Size smallest(settings_.minSize, settings_.minSize);
        std::vector<cv::Rect> kept;
        auto keep = [&](const cv::Rect& box) {
            if (std::none_of(kept.begin(), kept.end(), [&](const cv::Rect& earlier) { return sameFace(earlier, box); }))
                kept.push_back(box);
        };
        for (std::size_t c = 0; c < cascades_.size(); ++c) {
            std::vector<cv::Rect> found;
            loaded_->classifiers[c].detectMultiScale(picture, found, settings_.scaleFactor, settings_.minNeighbours, 0,
                                                     smallest);
            for (const cv::Rect& box : found)
                keep(box);
            if (!cascades_[c].mirrored)
                continue;
            // Flipped at most once per search, and only if a cascade asks for it.
            if (mirror.empty())
                cv::flip(picture, mirror, 1);
            found.clear();
            loaded_->classifiers[c].detectMultiScale(mirror, found, settings_.scaleFactor, settings_.minNeighbours, 0,
                                                     smallest);
            // In a picture 640 wide, a mirrored box at x 100, width 50, goes back to x 490.
            for (const cv::Rect& box : found)
                keep(cv::Rect(grey.width - box.x - box.width, box.y, box.width, box.height));
        }
        std::vector<FaceBox> boxes;
        // With boxScale 1.5 and boxDown 0.1, a 40 x 40 box at (100, 100) becomes (90, 94) to (150,
        // 154).
        for (const cv::Rect& box : kept) {
            const double half = settings_.boxScale / 2;
            const double x = box.x + box.width / 2.0;
            const double y = box.y + box.height / 2.0 + settings_.boxDown * box.height;
            boxes.push_back({x - half * box.width, y - half * box.height, x + half * box.width, y + half * box.height});
        }
        return boxes;
    } catch (const cv::Exception& error) {
        if (error.code == cv::Error::StsNoMem)
            throw OutOfMemoryError(error.what());
        throw FaceDetectorMissing(error.what());
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("the face search ran out of memory");
    }
}

} // namespace tessly
