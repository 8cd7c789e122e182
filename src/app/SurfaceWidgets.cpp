// SPDX-License-Identifier: MIT
#include "app/SurfaceWidgets.h"

#include "surfaces/PixelGeometry.h"

#include <QMouseEvent>
#include <QPainter>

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

} // namespace

PictureBoxWidget::PictureBoxWidget(int left, int top, float outerWidth, float outerHeight, QWidget* parent)
    : QWidget(parent)
    , box_(outerWidth, outerHeight)
{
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
    // The rows may lie in several blocks (shared and copied ones), so they are drawn as runs of rows that
    // follow each other in memory, and only those the paint needs.
    const DeviceContext dc = box_.hDC();
    const QRect area = event->rect().translated(-frame, -frame) & QRect(0, 0, dc.width(), dc.height());
    for (int y = area.top(); y <= area.bottom();) {
        const int rows = dc.contiguousRows(y, area.bottom() + 1 - y);
        const QImage run(dc.constScanLine(y), dc.width(), rows, dc.bytesPerLine(), QImage::Format_RGB32);
        painter.drawImage(QPoint(frame + area.left(), frame + y), run, QRect(area.left(), 0, area.width(), rows));
        y += rows;
    }
    drawSunkenFrame(painter, rect());
}

void PictureBoxWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->pos() - QPoint(PictureBox::kFrame, PictureBox::kFrame);
    emit mouseDown(event->button(), event->modifiers(), static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void PictureBoxWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt keeps the mouse grabbed from the press, so a release outside the box still arrives here.
    const QPoint at = event->pos() - QPoint(PictureBox::kFrame, PictureBox::kFrame);
    emit mouseUp(event->button(), event->modifiers(), static_cast<float>(at.x()), static_cast<float>(at.y()));
}

ImageWidget::ImageWidget(int left, int top, float outerWidth, float outerHeight, bool framed, QWidget* parent)
    : QWidget(parent)
    , control_(outerWidth, outerHeight, framed)
{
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
