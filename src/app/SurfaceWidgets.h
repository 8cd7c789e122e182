// SPDX-License-Identifier: MIT
#pragma once

#include "surfaces/ImageControl.h"
#include "surfaces/PictureBox.h"

#include <QImage>
#include <QWidget>

namespace tessly {

/// Shows a PictureBox at its place in the window and reports mouse presses and releases in the
/// drawable area's pixel coordinates. The widget's size follows the box's outer size.
class PictureBoxWidget final : public QWidget {
    Q_OBJECT
public:
    PictureBoxWidget(int left, int top, float outerWidth, float outerHeight, QWidget* parent);

    [[nodiscard]] PictureBox& box() { return box_; }
    [[nodiscard]] const PictureBox& box() const { return box_; }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void followGeometry();

    PictureBox box_;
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
