// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

class QWidget;

namespace tessly::test {

// The real screen of a window system (X server, Windows), reached past Qt: what it shows and where, and
// pointer input through the window system as a person's hand gives it. Every figure is in the screen's own
// (device) pixels. Nothing here works on Qt's offscreen platform, where realScreen() is false.

/// Whether the platform has a screen that the functions below reach.
[[nodiscard]] bool realScreen();

/// The window's client area on the screen.
[[nodiscard]] QRect clientOnScreen(const QWidget* window);

/// The window with its frame and caption on the screen, as the window system places it.
[[nodiscard]] QRect frameOnScreen(const QWidget* window);

/// The screen's work area (without task bars) that holds the window.
[[nodiscard]] QRect workAreaOf(const QWidget* window);

/// What the screen shows of the window's client area, one pixel for each device pixel, in RGB32.
[[nodiscard]] QImage screenPixels(const QWidget* window);

/// Moves the pointer onto device pixel `at` of the window's client area.
void movePointer(const QWidget* window, QPoint at);

/// Presses or releases the left button wherever the pointer is.
void pressLeftButton();
void releaseLeftButton();

} // namespace tessly::test
