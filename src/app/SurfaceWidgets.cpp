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

namespace tessly {

namespace {

QSize wholeSize(float width, float height) { return {pixelExtent(width), pixelExtent(height)}; }

// The sunken two-pixel frame of a picture box.
void drawSunkenFrame(QPainter& painter, const QRect& rect)
{
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(QColor(105, 105, 105));
    painter.drawLine(rect.topLeft() + QPoint(1, 1), rect.topRight() + QPoint(-1, 1));
    painter.drawLine(rect.topLeft() + QPoint(1, 1), rect.bottomLeft() + QPoint(1, -1));
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.setPen(QColor(227, 227, 227));
    painter.drawLine(rect.bottomLeft() + QPoint(1, -1), rect.bottomRight() + QPoint(-1, -1));
    painter.drawLine(rect.topRight() + QPoint(-1, 1), rect.bottomRight() + QPoint(-1, -1));
}

// The pointer's whole pixel in the drawable area, inside the frame.
QPoint drawablePosition(const QMouseEvent& event)
{
    const int frame = static_cast<int>(PictureBox::kFrame);
    return event.pos() - QPoint(frame, frame);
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
        const int frame = static_cast<int>(PictureBox::kFrame);
        update(box_.changedArea().translated(frame, frame));
    });
}

void PictureBoxWidget::followGeometry() { resize(wholeSize(box_.Width(), box_.Height())); }

void PictureBoxWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), QColor::fromRgb(PictureBox::kBackWord));
    const int frame = static_cast<int>(PictureBox::kFrame);
    // The pixels may lie in several blocks (shared and copied ones), so they are drawn piece by piece as
    // they lie in memory, and only those the paint needs.
    const DeviceContext dc = box_.hDC();
    for (const DeviceContext::Piece& piece : dc.pieces(event->rect().translated(-frame, -frame))) {
        const QImage run(piece.first, piece.area.width(), piece.area.height(), piece.bytesPerLine,
                         QImage::Format_RGB32);
        painter.drawImage(piece.area.topLeft() + QPoint(frame, frame), run);
    }
    drawSunkenFrame(painter, rect());

    const QRect shown = shownOutline();
    if (!shown.isEmpty()) {
        // White under black dashes, so that the line shows over any colour; one-pixel lines through the
        // corner pixels themselves.
        painter.setClipRegion(event->region() & QRegion(shown));
        const QPolygon corners{shown.topLeft(), shown.topRight(), shown.bottomRight(), shown.bottomLeft()};
        QPen dashes(Qt::black, 0);
        dashes.setDashPattern({4, 4});
        for (const QPen& pen : {QPen(Qt::white, 0), dashes}) {
            painter.setPen(pen);
            if (shown.width() == 1 && shown.height() == 1)
                painter.drawPoint(shown.topLeft());
            else if (shown.width() == 1 || shown.height() == 1)
                painter.drawLine(shown.topLeft(), shown.bottomRight());
            else
                painter.drawPolygon(corners);
        }
    }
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
    const int frame = static_cast<int>(PictureBox::kFrame);
    const DeviceContext dc = box_.hDC();
    return (*outline_ & QRect(0, 0, dc.width(), dc.height())).translated(frame, frame);
}

// Only the outline's edges are painted again: the picture inside it has not changed.
void PictureBoxWidget::updateOutlineEdges() { update(edgesOf(shownOutline())); }

void PictureBoxWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = drawablePosition(*event);
    emit mouseDown(event->button(), event->modifiers(), static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBoxWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Without mouse tracking, moves arrive only while a button is held, so a move is always part of a drag.
    const QPoint at = drawablePosition(*event);
    emit mouseMove(event->buttons(), event->modifiers(), static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBoxWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt keeps the mouse grabbed from the press, so a release outside the box still arrives here.
    const QPoint at = drawablePosition(*event);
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
    const QSize target(std::max(1, qRound(inside.width())), std::max(1, qRound(inside.height())));
    const qint64 key = picture.cacheKey() ^ (qint64(target.width()) << 32) ^ target.height();
    if (scaled_.isNull() || scaledKey_ != key || scaled_.size() != target) {
        scaled_ = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledKey_ = key;
    }
    painter.drawImage(inside.topLeft(), scaled_);
}

} // namespace tessly
