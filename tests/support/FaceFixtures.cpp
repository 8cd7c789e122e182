// SPDX-License-Identifier: MIT
#include "support/FaceFixtures.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace tessly::test {

namespace {

// Paints simple faces for a detector and works out the bounds of their tilted ovals. Each face is
// laid down from back to front, hair, neck, skin and then features, so a changed order would hide
// parts. The painter's state is saved and restored around a face, which keeps one face's tilt from
// reaching the next.
void drawFace(QPainter& painter, const DrawnFace& face)
{
    painter.save();
    painter.translate(face.centre);
    painter.rotate(face.tilt);
    painter.translate(-face.centre);
    const QPointF c = face.centre;
    const double s = face.width;
    // Offsets and sizes are fractions of the face's width, measured from its centre: with width
    // 100 and centre (200, 200), the neck's at(-0.22, 0.4, 0.44, 0.6) starts at (178, 240) and is
    // 44 by 60.
    auto at = [&](double x, double y, double width, double height) {
        return QRectF(c.x() + x * s, c.y() + y * s, width * s, height * s);
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 30, 25));
    painter.drawEllipse(at(-0.58, -0.85, 1.16, 1.2));
    painter.setBrush(QColor(205, 160, 130));
    painter.drawRect(at(-0.22, 0.4, 0.44, 0.6));
    QRadialGradient skin(c, s * 0.7);
    skin.setColorAt(0, QColor(235, 195, 165));
    skin.setColorAt(1, QColor(190, 145, 115));
    painter.setBrush(skin);
    painter.drawEllipse(face.oval());
    for (const double side : {-1.0, 1.0}) {
        painter.setBrush(QColor(60, 40, 30));
        painter.drawEllipse(at(side * 0.2 - 0.13, -0.27, 0.26, 0.06));
        painter.setBrush(QColor(250, 250, 250));
        painter.drawEllipse(at(side * 0.2 - 0.1, -0.16, 0.2, 0.09));
        painter.setBrush(QColor(30, 20, 15));
        painter.drawEllipse(at(side * 0.2 - 0.045, -0.16, 0.09, 0.09));
    }
    painter.setBrush(QColor(170, 120, 95));
    painter.drawEllipse(at(-0.08, 0.05, 0.16, 0.09));
    painter.setBrush(QColor(150, 60, 60));
    painter.drawEllipse(at(-0.17, 0.27, 0.34, 0.08));
    painter.restore();
}

} // namespace

// Bounds the oval alone; hair and neck reach beyond it.
QRectF DrawnFace::tiltedOval() const
{
    // An ellipse of half axes a and b turned by t reaches sqrt(a² cos² t + b² sin² t) across.
    const double radians = tilt * std::numbers::pi / 180;
    const double a = width / 2;
    const double b = width * 0.65;
    // With width 100 and tilt 90, a is 50 and b is 65, so across is 65 and down 50: a box 130 wide
    // and 100 tall.
    const double across = std::hypot(a * std::cos(radians), b * std::sin(radians));
    const double down = std::hypot(a * std::sin(radians), b * std::cos(radians));
    return {centre.x() - across, centre.y() - down, 2 * across, 2 * down};
}

QImage drawnFaces(QSize size, std::span<const DrawnFace> faces)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const DrawnFace& face : faces)
        drawFace(painter, face);
    return image;
}

} // namespace tessly::test
