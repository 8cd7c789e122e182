// SPDX-License-Identifier: MIT
#include "FaceTurn.h"

#include <cmath>
#include <cstdio>

namespace tessly {

namespace {

// With the nose tip about 0.7 of half the eyes' span in front of their corners, a head turned by θ moves it
// from the middle by about 0.7 tan θ of that half span: 0.2 is about 15°, 0.4 about 30°.
constexpr double kPartlyTurned = 0.2;
constexpr double kStronglyTurned = 0.4;
constexpr std::array<const char*, 3> kBucketNames
    = {"looking ahead (turn < 0.2, about 15 degrees)", "partly turned (0.2 to 0.4, about 15 to 30 degrees)",
       "strongly turned (>= 0.4, beyond about 30 degrees)"};

} // namespace

void FaceLandmarks::note(int part, double x, double y)
{
    Point* point = part == 30 ? &nose_ : part == 36 ? &leftEye_ : part == 45 ? &rightEye_ : nullptr;
    if (point != nullptr)
        *point = {x, y, true};
}

std::optional<double> FaceLandmarks::turn() const
{
    if (!nose_.noted || !leftEye_.noted || !rightEye_.noted)
        return std::nullopt;
    const double spanX = rightEye_.x - leftEye_.x;
    const double spanY = rightEye_.y - leftEye_.y;
    const double span = spanX * spanX + spanY * spanY;
    if (span <= 0)
        return std::nullopt;
    const double along = ((nose_.x - leftEye_.x) * spanX + (nose_.y - leftEye_.y) * spanY) / span;
    return std::abs(2 * along - 1);
}

void TurnRecall::add(std::optional<double> turn, bool found)
{
    if (!turn)
        return;
    Bucket& bucket = buckets_[*turn < kPartlyTurned ? 0 : *turn < kStronglyTurned ? 1 : 2];
    ++bucket.faces;
    bucket.found += found ? 1 : 0;
}

void TurnRecall::print() const
{
    for (std::size_t b = 0; b < buckets_.size(); ++b) {
        const Bucket& bucket = buckets_[b];
        if (bucket.faces > 0)
            std::printf("  %s: %.1f %% (%d of %d)\n", kBucketNames[b], 100.0 * bucket.found / bucket.faces,
                        bucket.found, bucket.faces);
        else if (buckets_[0].faces + buckets_[1].faces + buckets_[2].faces > 0)
            std::printf("  %s: no labelled face\n", kBucketNames[b]);
    }
}

} // namespace tessly
