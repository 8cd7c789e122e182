// SPDX-License-Identifier: MIT
#include "support/RealScreen.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tessly::test {
namespace {

// Qt's own connection, which must not be closed here. It is null when Qt runs on another platform
// than X11; the helpers below use it unchecked, so realScreen() has to hold first.
xcb_connection_t* connection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The iterator starts at the first screen and is not advanced, so this is that screen's root
// window.
xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

// xcb allocates replies with malloc and leaves them to the caller, so they must be released with
// free rather than delete.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Translates the window's own origin into root coordinates, waiting for the server's answer. A
// failed request gives 0,0, the same as a window in the screen's corner.
QPoint onRoot(xcb_window_t window)
{
    Owned<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(connection(), xcb_translate_coordinates(connection(), window, root(), 0, 0),
                                        nullptr),
        &std::free);
    return place ? QPoint(place->dst_x, place->dst_y) : QPoint();
}

// A failed request gives an invalid size (-1 by -1), not an empty one.
QSize sizeOf(xcb_window_t window)
{
    Owned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr), &std::free);
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

xcb_window_t idOf(const QWidget* window) { return static_cast<xcb_window_t>(window->winId()); }

// The position counts only for motion, where it is relative to the root window; button events
// happen where the pointer is. For those, detail is the button's number; for motion, 0 makes the
// position absolute.
void fake(std::uint8_t type, std::uint8_t detail, QPoint at = {})
{
    xcb_test_fake_input(connection(), type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root() : XCB_NONE,
                        static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), 0);
    // No reply is awaited here, so without the flush the event could stay in xcb's output buffer.
    xcb_flush(connection());
}

} // namespace

bool realScreen() { return connection() != nullptr; }

QRect clientOnScreen(const QWidget* window) { return {onRoot(idOf(window)), sizeOf(idOf(window))}; }

// No window manager runs on the tests' X server: the frame is the client area.
QRect frameOnScreen(const QWidget* window) { return clientOnScreen(window); }

QRect workAreaOf(const QWidget*) { return {QPoint(0, 0), sizeOf(root())}; }

QImage screenPixels(const QWidget* window)
{
    const QRect client = clientOnScreen(window);
    // Read from the root window, which holds what the screen shows, as a person sees it.
    Owned<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection(),
                            xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(),
                                          static_cast<std::int16_t>(client.x()), static_cast<std::int16_t>(client.y()),
                                          static_cast<std::uint16_t>(client.width()),
                                          static_cast<std::uint16_t>(client.height()), ~0u),
                            nullptr),
        &std::free);
    // The server refuses an area reaching past the root window, so a window partly off the screen
    // gives a null image. The length check keeps the copy below within the reply: 100 by 50 pixels
    // need 20000 bytes.
    if (!image || xcb_get_image_data_length(image.get()) < client.width() * client.height() * 4)
        return {};
    // Xvfb's 24-bit screen keeps a pixel in 32 bits, blue in the lowest byte: Qt's RGB32 once the top is set.
    QImage pixels(client.size(), QImage::Format_RGB32);
    // This points into the reply, which image frees on return, so the rows are copied out.
    const std::uint8_t* data = xcb_get_image_data(image.get());
    for (int y = 0; y < client.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.scanLine(y));
        std::memcpy(row, data + std::size_t(y) * std::size_t(client.width()) * 4, std::size_t(client.width()) * 4);
        for (int x = 0; x < client.width(); ++x)
            row[x] |= 0xff000000u;
    }
    return pixels;
}

void movePointer(const QWidget* window, QPoint at)
{
    fake(XCB_MOTION_NOTIFY, 0, clientOnScreen(window).topLeft() + at);
}

// Button 1 is the left one in X's numbering.
void pressLeftButton() { fake(XCB_BUTTON_PRESS, 1); }

void releaseLeftButton() { fake(XCB_BUTTON_RELEASE, 1); }

} // namespace tessly::test
