// SPDX-License-Identifier: MIT
#include "app/WindowPlacement.h"

namespace tessly {

// On X11 a window manager places the frame itself, and Wayland lets no program place its window.
bool centreOnWorkArea(QWidget&) { return false; }

} // namespace tessly
