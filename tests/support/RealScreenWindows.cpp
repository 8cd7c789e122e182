// SPDX-License-Identifier: MIT
#include "support/RealScreen.h"

#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace tessly::test {
namespace {

// winId() creates the native window when the widget has none yet, so even a mere query through
// this handle can bring one into being.
HWND handleOf(const QWidget* window) { return reinterpret_cast<HWND>(window->winId()); }

// A RECT's right and bottom edges lie just outside it, so plain differences give the size: left 10
// and right 110 make a width of 100.
QRect fromRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Without a move flag the zero coordinates are ignored, and the event happens wherever the pointer
// already is.
void button(DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

} // namespace

bool realScreen() { return QGuiApplication::platformName() == QStringLiteral("windows"); }

QRect clientOnScreen(const QWidget* window)
{
    RECT client{};
    // The client rectangle starts at 0,0 in its own coordinates, so it yields only the size;
    // ClientToScreen below supplies the position.
    GetClientRect(handleOf(window), &client);
    POINT corner{0, 0};
    ClientToScreen(handleOf(window), &corner);
    return {corner.x, corner.y, client.right - client.left, client.bottom - client.top};
}

QRect frameOnScreen(const QWidget* window)
{
    RECT frame{};
    GetWindowRect(handleOf(window), &frame);
    return fromRect(frame);
}

QRect workAreaOf(const QWidget* window)
{
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the structure's size is filled in beforehand.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(handleOf(window), MONITOR_DEFAULTTONEAREST), &monitor);
    return fromRect(monitor.rcWork);
}

QImage screenPixels(const QWidget* window)
{
    const QRect client = clientOnScreen(window);
    QImage pixels(client.size(), QImage::Format_RGB32);
    // The null window means the whole screen, so whatever covers the window is captured too.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = client.width();
    info.bmiHeader.biHeight = -client.height(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, client.width(), client.height(), screen, client.x(), client.y(), SRCCOPY);
        // GDI may batch drawing calls; the copy must be finished before the bitmap's memory is
        // read directly.
        GdiFlush();
        // A 32-bit DIB holds blue in the lowest byte, as Qt's RGB32 does; the top byte is set.
        for (int y = 0; y < client.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(pixels.scanLine(y));
            // Rows of 32-bit pixels have no padding: at width 100, row 2 starts at pixel 200.
            std::memcpy(row, static_cast<const std::uint32_t*>(bits) + std::size_t(y) * std::size_t(client.width()),
                        std::size_t(client.width()) * 4);
            for (int x = 0; x < client.width(); ++x)
                row[x] |= 0xff000000u;
        }
        // A bitmap cannot be deleted while selected into a device context. Deleting it also frees
        // the memory behind bits, hence the copy into pixels first.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    } else {
        pixels = {};
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

void movePointer(const QWidget* window, QPoint at)
{
    const QPoint onScreen = clientOnScreen(window).topLeft() + at;
    SetCursorPos(onScreen.x(), onScreen.y());
}

void pressLeftButton() { button(MOUSEEVENTF_LEFTDOWN); }

void releaseLeftButton() { button(MOUSEEVENTF_LEFTUP); }

} // namespace tessly::test
