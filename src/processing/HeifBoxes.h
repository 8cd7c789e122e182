// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>

#include <optional>

class QIODevice;

namespace tessly {

/// What the boxes of a HEIF file say of its primary item, where libheif 1.15 does not tell it right.
struct HeifPrimaryItem {
    /// The size it shows at: its ispe turned by its irot and cut by its clap, each in the order the item
    /// lists them. It is what libheif decodes to when an encoder lists the transforms before ispe, which
    /// libheif 1.15 then leaves out of the size it reports. Nothing where the boxes are malformed.
    std::optional<QSize> shownSize;
    /// Its coding set-up (hvcC or av1C) says it has no chroma: a grey picture.
    bool monochrome = false;
};

/// Reads the primary item's boxes from `file` (positioned at its start). Nothing where the boxes are
/// missing, malformed, or larger than a header's worth (16 MiB for meta).
[[nodiscard]] std::optional<HeifPrimaryItem> heifPrimaryItem(QIODevice& file);

} // namespace tessly
