// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace tessly {

/// Centres the shown top-level `window`, frame and caption included, on the work area of its screen in the
/// screen's own pixels, where the window system lets a program place its window so. False, with nothing
/// changed, where it does not: the toolkit's placement then stands.
bool centreOnWorkArea(QWidget& window);

} // namespace tessly
