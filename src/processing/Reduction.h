// SPDX-License-Identifier: MIT
#pragma once

#include "processing/Parameters.h"
#include "surfaces/PictureBox.h"

namespace tessly {

/// What "決定" does for the chosen percentage.
enum class SizeAction {
    Reduce,        ///< point-sample the working copy by `k`
    AskThenReduce, ///< ask first, then as Reduce
    AssignWhole,   ///< show the working copy itself
    Nothing,       ///< draw nothing
};

struct SizeChoice {
    SizeAction action = SizeAction::Nothing;
    /// Divisor of sizes and coordinates; 0 unless the action reduces.
    double k = 0.0;

    /// Whether the sampling counters run in double precision (k = 1.3) rather than single precision.
    [[nodiscard]] bool doubleCounters() const { return samplesInDoublePrecision(k); }
};

/// What the working size that `percentage` (the lenient number of the size text) selects makes "決定" do
/// (kWorkingSizes, compared for exact equality); any other value gives SizeAction::Nothing.
[[nodiscard]] SizeChoice lookupSizeChoice(double percentage);

/// Shows `source`'s picture whole in `target` (AutoSize gives it the picture's size). The pixels stay
/// shared: the mosaic copies the rows it paints when it paints them, and `source` never changes.
void assignWholePicture(const PictureBox& source, PictureBox& target);

/// Sizes `target` to `source`'s outer size / k and draws into it, by point sampling, the pixels that a
/// pass over `source`'s outer size in steps of k reads at (x, y) and writes at (x / k, y / k).
/// `choice.action` must reduce. Throws OutOfMemoryError, leaving `target` as it was, when the working
/// picture cannot get its memory.
void reduceByPointSampling(const PictureBox& source, PictureBox& target, const SizeChoice& choice);

} // namespace tessly
