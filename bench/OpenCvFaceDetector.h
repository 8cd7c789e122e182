// SPDX-License-Identifier: MIT
#pragma once

#include "processing/FaceSearch.h"

#include <memory>
#include <string>
#include <vector>

namespace tessly {

/// One of OpenCV's cascades, and whether it also searches the mirrored picture (OpenCV's profile cascades
/// find faces turned one way only).
struct OpenCvCascade {
    std::string file;
    bool mirrored = false;
};

/// How detectMultiScale is run over the grey copy, and how its boxes are brought to the labels' shape.
struct OpenCvSettings {
    double scaleFactor = 1.1;
    int minNeighbours = 3;
    /// The smallest face searched, in the grey copy's pixels.
    int minSize = 24;
    /// Each box is scaled about its centre by `boxScale`, and its centre moved down by `boxDown` of its height.
    double boxScale = 1;
    double boxDown = 0;
};

/// A detector for the evaluation built on OpenCV's cascade classifiers, so that they are measured by the same
/// program and metric as the shipped one. The cascades are read on the first search, as the shipped detector
/// is built on its first. The boxes of every cascade are merged without overlaps, the earlier cascade's first.
class OpenCvFaceDetector final : public FaceDetector {
public:
    OpenCvFaceDetector(std::vector<OpenCvCascade> cascades, OpenCvSettings settings);
    OpenCvFaceDetector(const OpenCvFaceDetector&) = delete;
    OpenCvFaceDetector& operator=(const OpenCvFaceDetector&) = delete;
    ~OpenCvFaceDetector() override;

    [[nodiscard]] std::vector<FaceBox> find(const GreyCopy& grey) override;

private:
    struct Loaded;
    std::vector<OpenCvCascade> cascades_;
    OpenCvSettings settings_;
    std::unique_ptr<Loaded> loaded_;
};

} // namespace tessly
