// SPDX-License-Identifier: MIT
#include "app/WindowPlacement.h"

#include <QWidget>

#include <windows.h>

namespace tessly {

// Windows knows the frame exactly only once the window exists; Qt's frame margins in its scaled pixels can
// miss it by a few screen pixels at 125 % to 200 %.
bool centreOnWorkArea(QWidget& window)
{
    auto* handle = reinterpret_cast<HWND>(window.winId());
    RECT frame{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(handle, &frame)
        || !GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor))
        return false;
    const RECT& work = monitor.rcWork;
    const LONG left = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
    const LONG top = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
    return SetWindowPos(handle, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

} // namespace tessly
