// SPDX-License-Identifier: MIT
#include "app/SurfaceWidgets.h"

#include "surfaces/PixelGeometry.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tessly {

namespace {

QSize wholeSize(float width, float height) { return {pixelExtent(width), pixelExtent(height)}; }

constexpr int kBoxFrame = static_cast<int>(PictureBox::kFrame);

// How a widget's own pixels lie on the device pixels of what it is drawn on, whose pixel `origin` is the
// widget's top-left corner.
struct DeviceGrid {
    DeviceAxis x;
    DeviceAxis y;

    DeviceGrid(QPointF origin, qreal scale)
        : x{origin.x(), scale}
        , y{origin.y(), scale}
    {
    }

    /// The device pixels that show the widget's pixels `pixels`.
    [[nodiscard]] QRect deviceRect(const QRect& pixels) const
    {
        const auto [left, right] = x.devicePixels(pixels.left(), pixels.left() + pixels.width());
        const auto [top, bottom] = y.devicePixels(pixels.top(), pixels.top() + pixels.height());
        return {left, top, right - left, bottom - top};
    }

    /// Whether each widget pixel is exactly one device pixel.
    [[nodiscard]] bool oneToOne() const
    {
        return x.scale == 1 && y.scale == 1 && x.origin == std::floor(x.origin) && y.origin == std::floor(y.origin);
    }
};

// The sunken two-pixel frame of a picture box, each of its pixels over the device pixels that show it.
void drawSunkenFrame(QPainter& painter, const DeviceGrid& grid, QSize size)
{
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    const auto fill = [&](QRect pixels, QColor color) { painter.fillRect(grid.deviceRect(pixels), color); };
    fill({0, 0, size.width(), 1}, QColor(160, 160, 160));
    fill({0, 0, 1, size.height()}, QColor(160, 160, 160));
    fill({1, 1, size.width() - 2, 1}, QColor(105, 105, 105));
    fill({1, 1, 1, size.height() - 2}, QColor(105, 105, 105));
    fill({0, bottom, size.width(), 1}, QColor(255, 255, 255));
    fill({right, 0, 1, size.height()}, QColor(255, 255, 255));
    fill({1, bottom - 1, size.width() - 2, 1}, QColor(227, 227, 227));
    fill({right - 1, 1, 1, size.height() - 2}, QColor(227, 227, 227));
}

// The outline's one-pixel line over the pixels of `shown` (widget pixels), white under black dashes four
// pixels long, so that it shows over any colour; each pixel covers the device pixels that show it.
void drawOutline(QPainter& painter, const DeviceGrid& grid, const QRect& shown)
{
    constexpr int kDash = 4;
    int along = 0; // pixels of the line before the run, which sets the dashes' phase
    // A straight run of `length` pixels from `from`, one pixel at a time in `step`.
    const auto run = [&](QPoint from, QPoint step, int length) {
        while (length > 0) {
            const int pieceLength = std::min(length, kDash - along % kDash);
            const QPoint last = from + step * (pieceLength - 1);
            const QRect pixels(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                               QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y())));
            painter.fillRect(grid.deviceRect(pixels), (along / kDash) % 2 == 0 ? Qt::black : Qt::white);
            from = last + step;
            along += pieceLength;
            length -= pieceLength;
        }
    };
    const int w = shown.width();
    const int h = shown.height();
    run(shown.topLeft(), {1, 0}, w);
    if (h == 1)
        return;
    run(shown.topRight() + QPoint(0, 1), {0, 1}, h - 1);
    if (w == 1)
        return;
    run(shown.bottomRight() - QPoint(1, 0), {-1, 0}, w - 1);
    run(shown.bottomLeft() - QPoint(0, 1), {0, -1}, h - 2);
}

// One-pixel lines along the four sides of `rect`, which is what an outline paints.
QRegion edgesOf(const QRect& rect)
{
    if (rect.isEmpty())
        return {};
    QRegion edges(rect);
    if (rect.width() > 2 && rect.height() > 2)
        edges -= QRegion(rect.adjusted(1, 1, -1, -1));
    return edges;
}

// Screen readers call the picture surfaces images, as they call a picture in a document; Qt's default for
// a plain widget is a nameless client area.
QAccessibleInterface* pictureAccessible(const QString&, QObject* object)
{
    if (qobject_cast<PictureBoxWidget*>(object) != nullptr || qobject_cast<ImageWidget*>(object) != nullptr)
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

void describePicturesAsImages()
{
    static const bool installed = [] {
        QAccessible::installFactory(pictureAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// The picture over the exposed device pixels.
void drawPicture(QPainter& painter, const DeviceGrid& grid, const QRect& exposed, const DeviceContext& dc)
{
    if (dc.isNull())
        return;
    const QPoint frame(kBoxFrame, kBoxFrame);
    if (grid.oneToOne()) {
        // The pixels may lie in several blocks (shared and copied ones), so they are drawn piece by piece
        // as they lie in memory, and only those the paint needs.
        const QPoint origin(static_cast<int>(grid.x.origin), static_cast<int>(grid.y.origin));
        for (const DeviceContext::Piece& piece : dc.pieces(exposed.translated(-origin - frame))) {
            const QImage run(piece.first, piece.area.width(), piece.area.height(), piece.bytesPerLine,
                             QImage::Format_RGB32);
            painter.drawImage(piece.area.topLeft() + origin + frame, run);
        }
        return;
    }
    // Scaled: each exposed device pixel takes the picture pixel that the grid puts there (nearest
    // neighbour, whatever band it lies in), in one image made for this paint.
    const QRect area = exposed & grid.deviceRect(QRect(frame, dc.size()));
    if (area.isEmpty())
        return;
    std::vector<int> columns(static_cast<std::size_t>(area.width()));
    for (int i = 0; i < area.width(); ++i)
        columns[static_cast<std::size_t>(i)] = grid.x.pixelOn(area.left() + i) - kBoxFrame;
    QImage scaled(area.size(), QImage::Format_RGB32);
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(dc.width()));
    int sourceRow = -1;
    const std::uint32_t* source = nullptr;
    for (int i = 0; i < area.height(); ++i) {
        const int y = grid.y.pixelOn(area.top() + i) - kBoxFrame;
        if (y != sourceRow) {
            source = dc.row(y, scratch.data());
            sourceRow = y;
        }
        auto* out = reinterpret_cast<std::uint32_t*>(scaled.scanLine(i));
        for (int j = 0; j < area.width(); ++j)
            out[j] = source[columns[static_cast<std::size_t>(j)]];
    }
    painter.drawImage(area.topLeft(), scaled);
}

} // namespace

PictureBoxWidget::PictureBoxWidget(int left, int top, float outerWidth, float outerHeight, QWidget* parent)
    : QWidget(parent)
    , box_(outerWidth, outerHeight)
{
    describePicturesAsImages();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    move(left, top);
    followGeometry();
    box_.setObserver([this](PictureBox::Change change) {
        if (change == PictureBox::Change::Geometry) {
            followGeometry();
            update();
            return;
        }
        // Only what changed is painted again: a mosaic outside the part in view costs no repaint.
        updatePixels(box_.changedArea().translated(kBoxFrame, kBoxFrame));
    });
}

void PictureBoxWidget::followGeometry() { resize(wholeSize(box_.Width(), box_.Height())); }

void PictureBoxWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // Everything is drawn in the device pixels of the paint's target, so that on a scaled screen each
    // device pixel shows the one pixel that pixelUnder() names there: the frame, the picture and the
    // outline alike.
    const QTransform toDevice = painter.deviceTransform();
    const DeviceGrid grid(toDevice.map(QPointF(0, 0)), toDevice.m11());
    const QRect exposed = toDevice.mapRect(QRectF(event->rect())).toAlignedRect();
    painter.setWorldTransform(toDevice.inverted());

    painter.fillRect(exposed, QColor::fromRgb(PictureBox::kBackWord));
    drawSunkenFrame(painter, grid, size());
    drawPicture(painter, grid, exposed, box_.hDC());
    const QRect shown = shownOutline();
    if (!shown.isEmpty())
        drawOutline(painter, grid, shown);
}

QPoint PictureBoxWidget::pixelUnder(const QMouseEvent& event) const
{
    // An event that comes through the window carries the pointer's place in the window as
    // scenePosition(), with the fraction that position() may have lost (Qt's xcb platform rounds it);
    // one sent to the widget itself (QTest, sendEvent) carries the widget's point in both.
    const QPointF offset = mapTo(window(), QPointF(0, 0));
    const QPointF inWindow
        = event.scenePosition() == event.position() ? event.position() + offset : event.scenePosition();
    const qreal scale = devicePixelRatio();
    const DeviceGrid grid(offset * scale, scale);
    return {grid.x.pixelOn(devicePixelUnder(inWindow.x(), scale)) - kBoxFrame,
            grid.y.pixelOn(devicePixelUnder(inWindow.y(), scale)) - kBoxFrame};
}

void PictureBoxWidget::setOutline(QPoint from, QPoint to)
{
    // QRect::normalized() would move swapped corners by a pixel.
    const QRect outline(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                        QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
    if (outline_ == outline)
        return;
    updateOutlineEdges();
    outline_ = outline;
    updateOutlineEdges();
}

void PictureBoxWidget::clearOutline()
{
    if (!outline_)
        return;
    updateOutlineEdges();
    outline_.reset();
}

QRect PictureBoxWidget::shownOutline() const
{
    if (!outline_)
        return {};
    const DeviceContext dc = box_.hDC();
    return (*outline_ & QRect(0, 0, dc.width(), dc.height())).translated(kBoxFrame, kBoxFrame);
}

// Only the outline's edges are painted again: the picture inside it has not changed.
void PictureBoxWidget::updateOutlineEdges() { updatePixels(edgesOf(shownOutline())); }

void PictureBoxWidget::updatePixels(const QRegion& pixels)
{
    const qreal scale = devicePixelRatio();
    if (scale == std::floor(scale)) {
        update(pixels);
        return;
    }
    // Qt rounds a region to the screen's pixels, which at a fractional scale can leave out a device pixel
    // at the edge that shows one of these pixels by the rule of its centre: one more pixel all round.
    QRegion around;
    for (const QRect& rect : pixels)
        around += rect.adjusted(-1, -1, 1, 1);
    update(around);
}

void PictureBoxWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = pixelUnder(*event);
    emit mouseDown(event->button(), event->modifiers(), static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBoxWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Without mouse tracking, moves arrive only while a button is held, so a move is always part of a drag.
    const QPoint at = pixelUnder(*event);
    emit mouseMove(event->buttons(), event->modifiers(), static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBoxWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt keeps the mouse grabbed from the press, so a release outside the box still arrives here.
    const QPoint at = pixelUnder(*event);
    emit mouseUp(event->button(), event->modifiers(), static_cast<float>(at.x()), static_cast<float>(at.y()));
}

ImageWidget::ImageWidget(int left, int top, float outerWidth, float outerHeight, bool framed, QWidget* parent)
    : QWidget(parent)
    , control_(outerWidth, outerHeight, framed)
{
    describePicturesAsImages();
    setFocusPolicy(Qt::NoFocus);
    move(left, top);
    followControl();
    control_.setObserver([this] { followControl(); });
}

void ImageWidget::followControl()
{
    resize(wholeSize(control_.Width(), control_.Height()));
    update();
}

void ImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const float frame = control_.frame();
    if (frame > 0) {
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QImage& picture = control_.Picture().image();
    if (picture.isNull())
        return;
    const QRectF inside(frame, frame, control_.Width() - 2 * frame, control_.Height() - 2 * frame);
    if (!control_.Stretch()) {
        painter.setClipRect(inside);
        painter.drawImage(inside.topLeft(), picture);
        return;
    }
    // Scaled once, from the picture straight to the screen's own pixels, so that a scaled screen shows it
    // as sharp as its source allows instead of enlarging a copy made for 100 %.
    const qreal scale = devicePixelRatio();
    const QSize target(std::max(1, qRound(inside.width() * scale)), std::max(1, qRound(inside.height() * scale)));
    const qint64 key = picture.cacheKey() ^ (qint64(target.width()) << 32) ^ target.height();
    if (scaled_.isNull() || scaledKey_ != key || scaled_.size() != target) {
        scaled_ = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(scale);
        scaledKey_ = key;
    }
    painter.drawImage(inside.topLeft(), scaled_);
}

} // namespace tessly
