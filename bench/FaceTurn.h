// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>

namespace tessly {

/// The landmarks of a labelled face (in the 68-point scheme of iBUG 300-W, as dlib's datasets give them) that
/// tell how far it is turned to the side.
class FaceLandmarks {
public:
    void note(int part, double x, double y);
    /// How far the nose tip lies from the middle between the outer eye corners (parts 36 and 45), measured
    /// along the line through them: 0 for a face looking ahead, 1 for the nose tip over an eye's outer corner.
    /// Taken along the eyes' line, it does not change as the face is tilted. Nothing without those landmarks.
    [[nodiscard]] std::optional<double> turn() const;

private:
    struct Point {
        double x = 0;
        double y = 0;
        bool noted = false;
    };
    Point nose_;
    Point leftEye_;
    Point rightEye_;
};

/// The faces found among the labelled ones, by how far they are turned.
class TurnRecall {
public:
    void add(std::optional<double> turn, bool found);
    /// Prints a line for each kind of turn, nothing when no face had its landmarks.
    void print() const;

private:
    struct Bucket {
        int faces = 0;
        int found = 0;
    };
    std::array<Bucket, 3> buckets_{};
};

} // namespace tessly
