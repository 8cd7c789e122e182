// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <span>

namespace tessly::test {

/// A face drawn for the detector: a shaded oval under dark hair, with brows, eyes, a nose's shadow and a mouth,
/// looking straight out. `width` is the oval's width; it is 1.3 times as tall. `tilt` turns the face about its
/// centre, in degrees clockwise.
struct DrawnFace {
    QPointF centre;
    double width;
    double tilt = 0;

    /// The oval upright, from its forehead to its chin.
    [[nodiscard]] QRectF oval() const
    {
        return {centre.x() - width / 2, centre.y() - width * 0.65, width, width * 1.3};
    }
    /// The upright rectangle that holds the oval as it is drawn, tilted.
    [[nodiscard]] QRectF tiltedOval() const;
};

/// A picture of `size` with `faces` drawn on a flat blue-grey ground, as a group photo in miniature.
[[nodiscard]] QImage drawnFaces(QSize size, std::span<const DrawnFace> faces);

} // namespace tessly::test
