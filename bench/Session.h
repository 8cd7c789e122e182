// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

namespace tessly::bench {

/// One user's session, run by a fresh process of its own.
struct SessionRequest {
    QString photo;     ///< the JPEG to open
    QString folder;    ///< where 保存 writes
    int percent = 100; ///< the size chosen for 決定
    bool whole = true; ///< 開く, 処理, 決定, 実行 and 保存; otherwise 開く, 処理 and 決定 only
    bool find = false; ///< with whole false: 開く, 処理, 決定 and two presses of Ctrl+F
    /// Instead of timing the clicks, measure each click's floor in its place: just before the click,
    /// with the process's memory as the click would meet it. What a session process of the same kind
    /// printed for the working picture's size and the pixels its mosaic copied must be given.
    bool floors = false;
    QSize working;
    long long copiedPixels = 0;
};

/// The rectangle the mosaic is laid over, in the working picture's pixels: the same part of the frame at
/// every size, a third of the width and three eighths of the height in whole cells (2000 × 1500 of a
/// 6000 × 4000 photo).
[[nodiscard]] QRect mosaicRectangle(QSize working);

/// The mosaic's grid: 50 × 50 cells.
inline constexpr int kMosaicCells = 50;

/// With the window shown, what a user takes at least before the first click: a second, in which the window
/// starts the decoder that 開く will use (the build's, beside the program).
void waitAsAUserWould();

/// Runs the session on a real window in this process and measures each click and a repeat of it, and the
/// peak memory; or, with `floors`, each click's floor. Prints each figure as "name value" on a line of its
/// own to standard output. 0 when every click and every floor did its job, else 1 with the reason on
/// standard error.
[[nodiscard]] int runSession(const SessionRequest& request, int argc, char** argv);

} // namespace tessly::bench
