// SPDX-License-Identifier: MIT
#pragma once

#include <QImageIOHandler>

class QIODevice;

namespace tessly {

/// The turn that a JPEG stream's Exif orientation asks for, read from `jpeg` (positioned at the stream's
/// start) in Qt's terms: mirror, then flip, then a quarter turn clockwise. The orientation comes from the
/// first APP1 segment that holds Exif data, wherever it stands among the segments before the first scan, in
/// either byte order. TransformationNone when there is no such segment, or the segment, its first directory
/// or its orientation entry is malformed, or the value is not one of the eight orientations.
[[nodiscard]] QImageIOHandler::Transformations jpegOrientation(QIODevice& jpeg);

} // namespace tessly
