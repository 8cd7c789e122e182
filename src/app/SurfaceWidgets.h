// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/ImageControl.h"
#include "surfaces/PictureBox.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace tessly {

/// Shows a PictureBox at its place in the window and reports mouse presses, moves with a button held and
/// releases as the drawable area's pixel under the pointer: on a scaled screen, the pixel that is drawn on
/// the device pixel under it. The widget's size follows the box's outer size.
/// Over the picture it can show the outline of a rectangle, which is drawn on the screen only: the box's
/// pixels never hold it.
class PictureBoxWidget final : public QWidget {
    Q_OBJECT
public:
    PictureBoxWidget(int left, int top, float outerWidth, float outerHeight, QWidget* parent);

    [[nodiscard]] PictureBox& box() { return box_; }
    [[nodiscard]] const PictureBox& box() const { return box_; }

    /// Outlines the rectangle whose opposite corner pixels are `from` and `to` (in either order, in pixels of
    /// the drawable area, possibly outside it); only its part inside the drawable area shows.
    void setOutline(QPoint from, QPoint to);
    void clearOutline();
    /// The outlined rectangle, corners ordered, before it is cut to the drawable area; nothing when none.
    [[nodiscard]] std::optional<QRect> outline() const { return outline_; }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, float x, float y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void followGeometry();
    /// The drawable area's pixel drawn under the pointer of `event` (possibly outside the area).
    [[nodiscard]] QPoint pixelUnder(const QMouseEvent& event) const;
    /// The outline's part inside the drawable area, in widget coordinates; empty when none shows.
    [[nodiscard]] QRect shownOutline() const;
    void updateOutlineEdges();
    /// Repaints at least the device pixels that show the widget's pixels `pixels`.
    void updatePixels(const QRegion& pixels);

    PictureBox box_;
    std::optional<QRect> outline_;
};

/// Shows an ImageControl: its picture at natural size, or scaled into the control when Stretch is on.
class ImageWidget final : public QWidget {
    Q_OBJECT
public:
    ImageWidget(int left, int top, float outerWidth, float outerHeight, bool framed, QWidget* parent);

    [[nodiscard]] ImageControl& control() { return control_; }
    [[nodiscard]] const ImageControl& control() const { return control_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followControl();

    ImageControl control_;
    // A scaled copy made once per picture and size: a 50-megapixel photo is not rescaled on every paint.
    QImage scaled_;
    qint64 scaledKey_ = 0;
};

} // namespace tessly
