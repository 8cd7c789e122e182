// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace tessly::bench {

/// What a probed program did, as whole processes are timed: from the moment it is started.
struct ProbedRun {
    double milliseconds = 0;  ///< to its window's first frame, or to its end for a session
    double residentBytes = 0; ///< resident when the first frame was drawn
    double peakBytes = 0;     ///< the most resident at once, for a session
    /// For a session: the part from exec to the first frame, and from the last click's end to the end.
    double startMilliseconds = 0;
    double exitMilliseconds = 0;
};

/// Whether this system lets the bench probe a whole program from outside (a library loaded into it).
[[nodiscard]] bool canProbeWholePrograms();

/// Starts `program` on the offscreen platform and ends it once its window has drawn its first frame.
/// Nothing when it failed, said on stderr.
[[nodiscard]] std::optional<ProbedRun> startUp(const QString& program, const QString& folder);

/// Starts Tessly's `program` and clicks through a whole session (開く `photo`, 処理, 決定 at `percent`, a
/// drag, 50 × 50 cells, 実行, 保存 as `saved`) until it ends. Nothing when it failed or saved nothing.
[[nodiscard]] std::optional<ProbedRun> scriptedSession(const QString& program, const QString& folder, int percent,
                                                       const QString& photo, const QString& saved);

/// The programs the bench probes, built beside it.
[[nodiscard]] QString tesslyProgram();
[[nodiscard]] QString bareWindowProgram();

} // namespace tessly::bench
